/*
 * Runs the page that lists the library's groups and offers six actions on them for the layer it
 * shows. The panel stores no group data: the actions look up the layer's group key when they run
 * and leave the work to the group manager, which reports a changed list through
 * groupListChanged(), where the rows are rebuilt. Removing a group and overwriting a copy ask
 * through the popup controller, and import and export through an asynchronous file dialog, so that
 * work happens in a later callback. By then the page may show another layer or be gone, and the
 * callbacks are written for both.
 */
#include "soundeditor/QFGroupsPanel.h"

#include "core/QFColours.h"
#include "core/qfl/SafePath.h"
#include "model/QFLayer.h"
#include "processor/QFManager.h"
#include "session/QFPopupController.h"
#include "soundeditor/QFGroupNameFilter.h"

namespace
{
constexpr float buttonFontPercent = 32.0f;
constexpr float rowInsetPercent = 6.5f;
// A fifth of the list's width, so five rows fill a line. listHeightFor() counts lines with
// rowsPerLine, which has to agree with this.
constexpr float rowWidthPercent = 20.0f;
// A percentage of the list's width, not its height, since the height is itself worked out from the
// rows.
constexpr float rowHeightPercent = 4.2f;
constexpr int scrollBarThickness = 12;
constexpr float boxCorner = 7.0f;
constexpr float outlineThickness = 0.25f;

// Cuts the fraction off instead of rounding, so a positive size never exceeds its exact share:
// 54.9 gives 54.
int t (float value)
{
    return (int) value;
}

/** A question's callback runs on the message thread while the manager lives (it owns the popups). */
QFGroupManager& groupsOf (QFManager& manager)
{
    return manager.getGroupManager();
}
} // namespace

QFGroupsPanel::QFGroupsPanel (QFManager& owner) : manager (owner), groupManager (owner.getGroupManager())
{
    list = std::make_unique<ListOfGroups> (*this);
    list->setComponentID (groupMenuAreaID);

    closeButton = makeActionButton ("CLOSE");
    createNewButton = makeActionButton ("CREATE NEW");
    removeButton = makeActionButton ("REMOVE");
    importButton = makeActionButton ("IMPORT");
    exportButton = makeActionButton ("EXPORT");
    duplicateButton = makeActionButton ("DUPLICATE");

    shadowPath.setUsingNonZeroWinding (true);
    viewport = std::make_unique<juce::Viewport>();
    // The false leaves ownership with the list member; the viewport must not delete it.
    viewport->setViewedComponent (list.get(), false);
    viewport->setScrollBarsShown (true, false, true, false);
    viewport->setScrollBarThickness (scrollBarThickness);
    viewport->setComponentID (groupMenuAreaID);
    addAndMakeVisible (*viewport);

    lastFolder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();
    // Clicks beside the child components pass through to whatever lies behind the panel, while the
    // children still get theirs.
    setInterceptsMouseClicks (false, true);
    installHandlers();
    // Registered last, because groupListChanged() uses the list, the viewport and the buttons.
    groupManager.listeners.add (this);
}

QFGroupsPanel::~QFGroupsPanel()
{
    groupManager.listeners.remove (this);
    viewport->setViewedComponent (nullptr, false);
}

std::unique_ptr<QFTextButton> QFGroupsPanel::makeActionButton (const juce::String& text)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (text);
    button->fontHeightPercent = buttonFontPercent;
    // No inset here, as resized() leaves the gaps between the buttons itself. The rows of the list
    // touch each other and get rowInsetPercent instead.
    button->insetXPercent = button->insetYPercent = 0.0f;
    button->fillColourDown = QFColours::outline;
    button->textColour = QFColours::textDimmed;
    button->textColourOn = QFColours::text;
    button->setComponentID (groupMenuAreaID);
    addAndMakeVisible (*button);
    return button;
}

void QFGroupsPanel::installHandlers()
{
    closeButton->onClick = [this] { groupManager.setShowGroupPopupForSoundEditor (false); };
    createNewButton->onClick = [this]
    {
        // The layer is looked up at the click, so the handlers installed once stay right when the
        // page turns to another layer.
        if (layer != nullptr)
            groupManager.setCreateGroupActive (true, (juce::uint8) layer->getIndex(), true);
    };
    removeButton->onClick = [this] { askToRemoveGroup(); };
    importButton->onClick = [this] { openImportDialog(); };
    exportButton->onClick = [this] { openExportDialog(); };
    duplicateButton->onClick = [this] { duplicateGroup(); };
}

// The key still carries its prefix character. Without a layer it is empty, so a caller that has
// found it non-empty may use layer without a null check, as duplicateGroup() does.
juce::String QFGroupsPanel::currentGroupKey() const
{
    return layer != nullptr ? groupManager.getGroupName (layer->getIndex()) : juce::String();
}

void QFGroupsPanel::askToRemoveGroup()
{
    const auto key = currentGroupKey();
    if (key.isEmpty())
        return;
    // The answer removes the group the question named, whatever has happened to the layer since.
    auto& owner = manager;
    // substring (1) cuts the prefix off for display only; the callback keeps the full key. It
    // captures the manager and not the panel, which may be deleted while the question is open.
    manager.getPopupController().addPopupMessage (QFPopupType::confirmDeleteGroup, key.substring (1),
                                                  [&owner, key] (int result)
                                                  {
                                                      if (result == QFPopupController::resultYes)
                                                          groupsOf (owner).removeGroup (key);
                                                  });
}

void QFGroupsPanel::duplicateGroup()
{
    const auto key = currentGroupKey();
    if (key.isEmpty())
        return;
    const auto layerIndex = (juce::uint8) layer->getIndex();
    // Used for the existence check and the question only. duplicateCurrentGroup() receives just
    // the layer index and names the copy itself, so this suffix has to be the one it applies.
    const auto copyKey = key + QFGroupManager::copySuffix;
    if (! groupManager.containsGroup (copyKey))
    {
        groupManager.duplicateCurrentGroup (layerIndex);
        return;
    }
    // An existing copy is overwritten only on Yes, and only when the layer still has the group whose
    // copy the question named.
    auto& owner = manager;
    manager.getPopupController().addPopupMessage (QFPopupType::confirmOverwriteGroup, copyKey.substring (1),
                                                  [&owner, layerIndex, key] (int result)
                                                  {
                                                      auto& groups = groupsOf (owner);
                                                      if (result == QFPopupController::resultYes
                                                          && groups.getGroupName (layerIndex) == key)
                                                          groups.duplicateCurrentGroup (layerIndex);
                                                  });
}

void QFGroupsPanel::openImportDialog()
{
    // Held in a member because launchAsync() returns at once and the chooser has to live until its
    // callback has run.
    dialog = std::make_unique<juce::FileChooser> ("Import group..", juce::File (lastFolder),
                                                  juce::String ("*") + archiveExtension, true, false, this);
    juce::Component::SafePointer<QFGroupsPanel> self (this);
    dialog->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [self] (const juce::FileChooser& chooser)
                         {
                             if (self != nullptr)
                                 self->importChosenArchive (chooser.getURLResult());
                         });
}

void QFGroupsPanel::importChosenArchive (const juce::URL& result)
{
    // A cancelled dialog gives an empty URL and ends here, before lastFolder changes. The layer is
    // the one shown when the answer comes, not the one shown when the dialog opened.
    if (layer == nullptr || result.isEmpty() || ! result.isLocalFile())
        return;
    const auto file = result.getLocalFile();
    if (! file.existsAsFile())
        return;
    lastFolder = file.getParentDirectory().getFullPathName();
    groupManager.importGroup (result, (juce::uint8) layer->getIndex());
}

void QFGroupsPanel::openExportDialog()
{
    // A layer without sounds has nothing to export, so no dialog opens.
    if (layer == nullptr || layer->sounds.empty())
        return;
    const auto key = currentGroupKey();
    const juce::File folder (lastFolder);
    const auto named = qfl::SafePath::join (folder, QFGroupNameFilter::filter (key.substring (1)) + archiveExtension);
    // Without a key the proposed name would be the bare extension, and join() may yield an empty
    // File. In both cases the dialog starts in the folder with no name proposed.
    const auto start = key.isEmpty() || named == juce::File() ? folder : named;
    dialog = std::make_unique<juce::FileChooser> ("Please select a location...", start,
                                                  juce::String ("*") + archiveExtension);
    juce::Component::SafePointer<QFGroupsPanel> self (this);
    // The dialog itself asks before an existing file is replaced, so exportToChosenFile() does not
    // ask again.
    dialog->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::warnAboutOverwriting,
                         [self] (const juce::FileChooser& chooser)
                         {
                             if (self != nullptr)
                                 self->exportToChosenFile (chooser.getURLResult());
                         });
}

void QFGroupsPanel::exportToChosenFile (const juce::URL& result)
{
    // The layer is the one the page shows when the answer comes; none, and nothing is written.
    if (layer == nullptr || ! result.isLocalFile())
        return;
    const auto file = result.getLocalFile();
    lastFolder = file.getParentDirectory().getFullPathName();
    groupManager.exportGroup (file, {}, (juce::uint8) layer->getIndex());
}

//==================================================================================================
void QFGroupsPanel::groupListChanged()
{
    // A hidden page skips the rebuild, so its list has to be prepared again when the page is next
    // shown.
    if (! isShowing())
        return;
    list->prepareToShow();
    // Comes after the rows are rebuilt, because the list's height follows from their number.
    resized();
}

void QFGroupsPanel::ListOfGroups::prepareToShow()
{
    rows.clear();
    auto& groups = owner->groupManager;
    const auto keys = groups.getGroups();
    rows.reserve (keys.size());
    const auto current = owner->currentGroupKey();
    // Fixed while the list is built: the rows load into this layer until the next prepareToShow(),
    // so a change of layer needs a rebuild. With -1 a click on a row loads nothing.
    const auto layerIndex = owner->layer != nullptr ? owner->layer->getIndex() : -1;
    for (const auto& key : keys)
    {
        auto row = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
        row->setClickingTogglesState (true);
        row->setRadioGroupId (rowRadioGroup);
        row->setButtonText (key.substring (1));
        // Marks the layer's present group without a notification, which would otherwise run the
        // click handler and load the group again.
        row->setToggleState (key == current, juce::dontSendNotification);
        row->fontHeightPercent = buttonFontPercent;
        row->insetXPercent = row->insetYPercent = rowInsetPercent;
        row->fillColourOn = QFColours::outline;
        row->fillColourDown = juce::Colours::transparentBlack;
        row->textColour = QFColours::textDimmed;
        row->textColourOn = QFColours::text;
        row->setComponentID (groupMenuAreaID);
        auto* rowPointer = row.get();
        row->onClick = [&groups, rowPointer, key, layerIndex]
        {
            // In a radio group the row that is switched off gets a click callback too; the toggle
            // check lets only the chosen one load its group. The pointer stays valid because the
            // row owns this handler.
            if (rowPointer->getToggleState() && layerIndex >= 0)
                groups.loadGroupWithName (key, (juce::uint8) layerIndex);
        };
        addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }
    resized();
}

void QFGroupsPanel::ListOfGroups::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    const auto w = (float) getWidth();
    for (auto& row : rows)
    {
        juce::FlexItem item (*row);
        // Equal minimum and maximum pin the size. In a list 500 wide each row is 100 by 21, and
        // the sixth wraps to a second line.
        item.minWidth = item.maxWidth = w * rowWidthPercent / 100.0f;
        item.minHeight = item.maxHeight = w * rowHeightPercent / 100.0f;
        item.flexGrow = 0.0f;
        item.flexShrink = 1.0f;
        box.items.add (item);
    }
    box.performLayout (juce::Rectangle<int> (0, 0, getWidth(), getHeight()));
}

int QFGroupsPanel::listHeightFor (int numRows, int rowHeight)
{
    // Rounds up to whole lines: with five rows to a line, 11 groups give (11 + 4) / 5 = 3 lines
    // and none give 0.
    return (numRows + rowsPerLine - 1) / rowsPerLine * rowHeight;
}

//==================================================================================================
void QFGroupsPanel::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto boxW = t (0.90f * w);
    const auto boxH = t (0.80f * h);
    const auto boxX = (getWidth() - boxW) / 2;

    // Narrower than the viewport, which leaves room for the scroll bar. For a panel 1000 wide the
    // box is 900, the list 846 and the viewport 858.
    const auto listWidth = boxW - t (6.1f * (float) boxW / 100.0f);
    // Rows are laid out at the list's width, so the height follows from a first layout.
    list->setSize (listWidth, list->getHeight());
    // setSize() lays out only when the size changes, so new rows in a list of unchanged size would
    // have no height yet without this call.
    list->resized();
    const auto rowHeight = list->rows.empty() ? 0 : list->rows.front()->getHeight();
    list->setSize (listWidth, listHeightFor ((int) list->rows.size(), rowHeight));

    const auto margin = t (2.4f * (float) boxW / 100.0f);
    const auto vw = std::max (0, boxW - 2 * margin);
    const auto vh =
        std::max (0, std::max (0, boxH - 2 * t (7.44f * (float) boxH / 100.0f)) - t (2.7f * (float) boxH / 100.0f));
    // The top is a share of the box's height but counts from the panel's top edge. The box itself
    // starts at 12.5 percent on that scale, so the viewport begins a little below its upper edge.
    viewport->setBounds (boxX + margin, t (15.7f * (float) boxH / 100.0f), vw, vh);

    const auto y = t (83.4f * h / 100.0f);
    const auto buttonHeight = std::max (0, t (4.9f * (float) boxH / 100.0f));
    // Six steps take 99.6 percent of the viewport's width. With a viewport 858 wide in a box of
    // 900 the step is 142, the gap 2 and each button 138, and the row of buttons ends within the
    // viewport.
    const auto stepX = t (16.6f * (float) vw / 100.0f);
    const auto gap = t (0.3f * (float) boxW / 100.0f);
    const auto buttonWidth = std::max (0, stepX - 2 * gap);
    auto x = viewport->getX() + gap;
    for (auto* button : { createNewButton.get(), removeButton.get(), importButton.get(), exportButton.get(),
                          duplicateButton.get(), closeButton.get() })
    {
        button->setBounds (x, y, buttonWidth, buttonHeight);
        x += stepX;
    }
}

void QFGroupsPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The same 90 and 80 percent as in resized(); a change to one must be made in the other or the
    // children leave the drawn box.
    const juce::Rectangle<float> box { (w - 0.9f * w) / 2.0f, (h - 0.8f * h) / 2.0f, 0.9f * w, 0.8f * h };
    const auto grown = box.expanded (0.001f * h);
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Keeps the shadow from being drawn under the middle of the box, which the fill covers
        // anyway. The saved state must end before that fill, or the middle would stay unpainted.
        g.excludeClipRegion (
            grown.withSizeKeepingCentre (grown.getWidth() * 0.9f, grown.getHeight() * 0.9f).toNearestInt());
        // The path is a member reused by each paint, so without clearing it would gather one more
        // rectangle every time.
        shadowPath.clear();
        shadowPath.addRoundedRectangle (grown, boxCorner);
        shadow.drawForPath (g, shadowPath);
    }
    g.setColour (QFColours::darkBackground);
    g.fillRoundedRectangle (box, boxCorner);
    // The cast picks the overload that takes alpha as 0 to 255, where 0x80 is about half; the
    // float overload expects 0 to 1.
    g.setColour (QFColours::textDimmed.withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (box, boxCorner, outlineThickness);
}
