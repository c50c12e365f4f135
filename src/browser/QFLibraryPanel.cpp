/*
 * Lays out the library page in three columns and passes events between its parts and the library
 * manager. The left column holds search, tag filter and navigator, the middle one the category and
 * pack sections, the right one the preset list below either the save dialog or the pack editor.
 * Library callbacks and the page's own show and close methods mostly change visibility or state
 * and then call resized(), which derives all bounds again from the current state. File dialogs run
 * asynchronously and reach the page through a safe pointer. The page owns its parts, while the
 * tree, the viewports and the sections hold plain pointers to them, so the destructor has to
 * detach some of these by hand.
 */
#include "browser/QFLibraryPanel.h"

#include "browser/QFBrowserItem.h"
#include "browser/QFLibraryThumbnailViewport.h"
#include "browser/QFNavigatorHeader.h"
#include "browser/QFPresetItem.h"
#include "core/QFColours.h"
#include "core/QFDocumentTypes.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "processor/QFManager.h"

namespace
{
const juce::Colour pageBackground = QFColours::darkBackground;
const juce::Colour leftColumnBackground = QFColours::buttonFill;
const juce::Colour navigatorSelected = QFColours::browserHighlight;

using QFProportions::truncatedPercentOf;

/** The thickness for a scroll bar, or the look-and-feel's default for zero. */
void setThickness (juce::Viewport& viewport, int thickness)
{
    viewport.setScrollBarThickness (thickness > 0 ? thickness : viewport.getLookAndFeel().getDefaultScrollbarWidth());
}

// An empty File makes the file chooser fall back to a default folder of its own.
juce::File systemFolder (juce::File::SpecialLocationType type)
{
    const auto folder = juce::File::getSpecialLocation (type);
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace

// The order matters: the root item and both headers must exist before the set-up methods hand them
// on, and the preset list is made before the save dialog that receives its pointer.
QFLibraryPanel::QFLibraryPanel (QFManager& m, QFTagSelectorPanel* chooser)
    : manager (m), libraryManager (&m.getLibraryManager()), tagSelector (chooser)
{
    rootItem =
        std::make_unique<BrowserItem> (*this, BrowserItem::rootId, juce::String(), juce::String(), juce::String());
    categoriesHeader = std::make_unique<NavigatorHeader> (*libraryManager, NavigatorHeader::categoriesSection);
    packsHeader = std::make_unique<NavigatorHeader> (*libraryManager, NavigatorHeader::packsSection);
    scrollBarLAF.barWidthPercent = 35.0f;
    scrollBarLAF.barOffsetPercent = 65.0f;
    lastIconFolder = systemFolder (juce::File::userPicturesDirectory);
    lastImportFolder = systemFolder (juce::File::userDocumentsDirectory);
    setOpaque (true);

    searchBox = std::make_unique<QFSearchBox> (manager);
    addAndMakeVisible (*searchBox);
    filterBox = std::make_unique<QFFilterBox> (manager, tagSelector);
    // Among siblings, a component with an explicit order comes before those without one, so
    // keyboard traversal reaches the filter first.
    filterBox->setExplicitFocusOrder (1);
    addAndMakeVisible (*filterBox);
    setUpNavigator();

    browseMorePacksButton.setButtonText ("Browse More Packs");
    browseMorePacksButton.backgroundColour = juce::Colour (leftColumnBackground);
    browseMorePacksButton.fillColour = QFColours::outline;
    browseMorePacksButton.outlineWidthPercent = 0.0f;
    browseMorePacksButton.textColour = juce::Colours::white;
    browseMorePacksButton.fontHeightPercent = 31.0f;
    browseMorePacksButton.showImage = true;
    browseMorePacksButton.imageOn = browseMorePacksButton.imageOff = QFImages::getDrawable ("keyboard");
    browseMorePacksButton.imageInsetPercent = -39.1f;
    browseMorePacksButton.imageOffsetXPercent = 69.4f;
    browseMorePacksButton.imageOffsetYPercent = -18.9f;
    browseMorePacksButton.textEndsAtImage = true;
    browseMorePacksButton.onClick = [] { juce::URL (browseMorePacksAddress).launchInDefaultBrowser(); };
    addAndMakeVisible (browseMorePacksButton);

    setUpSections();

    setUpRightColumn();
    // Registered last, because the callbacks use the headers, the pack editor and the other
    // children without null checks.
    libraryManager->listeners.add (this);
}

QFLibraryPanel::~QFLibraryPanel()
{
    // Unregistering comes first, so that no library callback reaches a page that is being taken
    // apart.
    libraryManager->listeners.remove (this);
    // Drops a dialog that may still be open; its callback would find the safe pointer null in any
    // case.
    fileChooser.reset();
    // The scroll bars use scrollBarLAF, a member of this page. They must let go of it before it is
    // destroyed, as JUCE asserts when a look-and-feel dies while still in use.
    presetList->getViewport()->getVerticalScrollBar().setLookAndFeel (nullptr);
    for (auto* viewport : { categoryViewport.get(), packViewport.get() })
        viewport->getVerticalScrollBar().setLookAndFeel (nullptr);
    packViewport->removeComponentListener (this);
    // The tree does not own its root item and must be detached before that item is deleted.
    navigator.setRootItem (nullptr);
}

void QFLibraryPanel::setUpNavigator()
{
    rootItem->addNavigatorRows();
    navigator.setRootItem (rootItem.get());
    // With the root hidden, its rows form the top level, which is also why no indent is needed.
    navigator.setRootItemVisible (false);
    navigator.setIndentSize (0);
    navigator.setColour (juce::TreeView::backgroundColourId, juce::Colour (leftColumnBackground));
    navigator.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (navigatorSelected));
    navigator.getViewport()->setScrollBarsShown (true, false);
    addAndMakeVisible (navigator);
}

void QFLibraryPanel::setUpSections()
{
    categoryViewport = std::make_unique<LibraryThumbnailViewport> (*libraryManager, false);
    // The box keeps a pointer to its viewport's drag scroller, so each viewport is made before its
    // content.
    categoryBox = std::make_unique<QFPresetCategoryBox> (*libraryManager, &categoryViewport->dragScroller);
    // False leaves ownership with this page's unique_ptr; otherwise the box would be deleted
    // twice. The same holds for the false passed to addPanel() and setCustomPanelHeader() below.
    categoryViewport->setViewedComponent (categoryBox.get(), false);
    packViewport = std::make_unique<LibraryThumbnailViewport> (*libraryManager, true);
    packThumbnailBox = std::make_unique<QFPackThumbnailBox> (manager, &packViewport->dragScroller);
    packThumbnailBox->onEditPackIcon = [this] (juce::int16 packIndex) { choosePackIcon (packIndex); };
    packViewport->setViewedComponent (packThumbnailBox.get(), false);
    // Dragging a section divider resizes this viewport without a resized() call on the page;
    // componentMovedOrResized() handles that case.
    packViewport->addComponentListener (this);
    for (auto* viewport : { categoryViewport.get(), packViewport.get() })
        viewport->getVerticalScrollBar().setLookAndFeel (&scrollBarLAF);

    sections.addPanel (0, categoryViewport.get(), false);
    // The sections find a panel by its component, so the panel must be added before its header is
    // set.
    sections.setCustomPanelHeader (categoryViewport.get(), categoriesHeader.get(), false);
    sections.addPanel (1, packViewport.get(), false);
    sections.setCustomPanelHeader (packViewport.get(), packsHeader.get(), false);
    addAndMakeVisible (sections);
}

void QFLibraryPanel::setUpRightColumn()
{
    presetList = std::make_unique<QFPresetList> (manager, tagSelector);
    presetList->getViewport()->getVerticalScrollBar().setLookAndFeel (&scrollBarLAF);
    addAndMakeVisible (*presetList);

    packEditor = std::make_unique<QFPackBox> (manager);
    // Added after the preset list and therefore in front of it, which lets the editor cover the
    // list while a pack is being edited.
    addChildComponent (*packEditor);
    // A negative index means that no pack is selected.
    packEditor->setVisible (libraryManager->getSelectedPackIndex() >= 0);

    savePresetPanel = std::make_unique<QFSavePresetPanel> (manager, presetList.get(), tagSelector);
    savePresetPanel->onClose = [this] { closeSavePresetPanel(); };
    // Whoever opens the dialog may give its close button another action.
    savePresetPanel->onCloseButtonClicked = [this] { showSavePresetPanel (false); };
    addChildComponent (*savePresetPanel);
}

//==================================================================================================

void QFLibraryPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageBackground));
    g.setColour (juce::Colour (leftColumnBackground));
    // Fills the column over the full height, so the gaps around the navigator take the column's
    // colour as well.
    g.fillRect (navigator.getX(), 0, navigator.getWidth(), getHeight());
}

void QFLibraryPanel::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Each part is limited to what the parts before it left over, so a very small page gives zero
    // sizes, not negative ones. At a height of 1000 the shares are roughly 78, 250, 40 and 76,
    // which leaves the navigator about 556 from y 368.
    const auto left = juce::jmin (width, truncatedPercentOf (width, 20.0f));
    const auto search = juce::jmin (height, truncatedPercentOf (height, 7.8f));
    const auto filter = juce::jmin (height - search, truncatedPercentOf (height, 25.0f));
    const auto gap = juce::jmin (height - search - filter, truncatedPercentOf (height, 4.0f));
    const auto browse = juce::jmin (height - search - filter - gap, truncatedPercentOf (height, 7.6f));

    searchBox->setBounds (0, 0, left, search);
    filterBox->setBounds (0, search, left, filter);
    browseMorePacksButton.setBounds (0, height - browse - truncatedPercentOf (height, 0.5f), left, browse);
    navigator.setBounds (0, search + filter + gap, left, height - search - filter - gap - browse);

    const auto middle = juce::jmin (width - left, truncatedPercentOf (width, 29.0f));
    sections.setBounds (left, 0, middle, height);
    const auto header = truncatedPercentOf (height, 3.5f);
    sections.setPanelHeaderSize (categoryViewport.get(), header);
    sections.setPanelHeaderSize (packViewport.get(), header);
    for (auto* viewport : { categoryViewport.get(), packViewport.get() })
        setThickness (*viewport, truncatedPercentOf (middle, 4.0f));

    // Kept in a member because updateView() uses it for the first height of the pack section.
    thumbnailRowHeight = truncatedPercentOf (height, 31.0f);
    categoryBox->setSize (middle, 7 * thumbnailRowHeight);
    const auto packCount = libraryManager->getNumPacks();
    // Without packs the box fills the viewport exactly, so there is nothing to scroll.
    if (packCount == 0)
        packThumbnailBox->setSize (packViewport->getWidth(), packViewport->getHeight());
    else
        packThumbnailBox->setSize (middle, juce::jmax (1, (packCount + 1) / 2) * thumbnailRowHeight);

    // Both heights are set before layOutRightColumn() gives the two components their bounds, so
    // their own layout works with the new values.
    packEditor->expandedHeight = height;
    presetList->referenceHeight = height;
    layOutRightColumn (left + middle, width - left - middle);
    setThickness (*presetList->getViewport(), truncatedPercentOf (width, 1.0f));
}

// Shares the right column between the preset list and one panel above it; the save dialog wins
// over the pack editor. At a height of 1000 the margin is 10: the dialog takes 350 and the list
// runs from 360 to 990, while beside the editor the list runs from 260 to 990.
void QFLibraryPanel::layOutRightColumn (int x, int width)
{
    const auto height = getHeight();
    int top = 0;
    int editorStrip = 0;
    if (savePresetPanel->isVisible())
    {
        top = juce::jmin (height, truncatedPercentOf (height, 35.0f));
        savePresetPanel->setBounds (x, 0, width, top);
    }
    else if (packEditor->isVisible())
    {
        const auto editorHeight = packEditor->editing ? height : juce::jmax (0, truncatedPercentOf (height, 25.0f));
        packEditor->setBounds (x, 0, width, editorHeight);
        // Stays at a quarter even while the editor fills the column, so the list below keeps its
        // place and need not move when editing ends.
        editorStrip = truncatedPercentOf (height, 25.0f);
    }

    const auto margin = height / 100;
    presetList->setBounds (x, top + editorStrip + margin, juce::jmax (0, width),
                           juce::jmax (0, juce::jmax (0, (height - top) - 2 * margin) - editorStrip));
    // setBounds() calls resized() only when the size changes, but the list must also be laid out
    // again when only its reference height or its content did.
    presetList->resized();
}

void QFLibraryPanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The same rule as in resized() for a library without packs. With packs, the box height
    // depends on the row count and not on the viewport.
    if (&component == packViewport.get() && wasResized && libraryManager->getNumPacks() == 0)
        packThumbnailBox->setSize (packViewport->getWidth(), packViewport->getHeight());
}

//==================================================================================================

void QFLibraryPanel::selectNavigatorRow (int row, juce::NotificationType notification, bool deselectOthers)
{
    // A row outside the navigator's range gives null and is ignored.
    if (auto* item = rootItem->getSubItem (row))
        item->setSelected (true, deselectOthers, notification);
}

// Brings the page up to date with the library. resized() must have run before the first call,
// because the first size of the pack section comes from thumbnailRowHeight.
void QFLibraryPanel::updateView()
{
    const auto folder = (int) libraryManager->getBrowserFolder();
    if (auto* item = rootItem->getSubItem (folder); item != nullptr && item->canBeSelected() && ! item->isSelected())
        item->setSelected (true, false, juce::sendNotification);

    // Done once only, so that a divider the user has moved stays where it is when the page is
    // updated again.
    if (firstShow)
    {
        sections.setPanelSize (packViewport.get(), thumbnailRowHeight, false);
        firstShow = false;
    }

    // The rebuild comes before findItem(), so that the item selected below belongs to the current
    // list.
    presetList->rebuildItems (false);
    if (const auto loaded = libraryManager->getLoadedPreset(); loaded.isNotEmpty())
    {
        // Null when the loaded preset is not among the listed ones; the selection is then left as
        // it is.
        if (auto* item = presetList->findItem (loaded))
        {
            item->setSelected (true, true, juce::sendNotification);
            presetList->scrollToKeepItemVisible (item);
        }
    }

    packThumbnailBox->packsUpdated();
    // With no category in the filter, no thumbnail may look chosen. The toggles change silently,
    // so clearing them is not taken for a click.
    if (libraryManager->getPresetFilterCategory() == 0)
        for (auto& thumbnail : categoryBox->thumbnails)
            thumbnail->setToggleState (false, juce::dontSendNotification);
}

void QFLibraryPanel::showSavePresetPanel (bool show)
{
    libraryManager->previewPreset ({}, 255);
    if (show)
    {
        // An editor left in editing mode would take the whole column again as soon as the dialog
        // closes.
        packEditor->setEditing (false, false);
        savePresetPanel->nameEditor.setText (QFLibraryManager::getPresetName (libraryManager->getLoadedPreset()), true);
        savePresetPanel->tags = libraryManager->getLoadedPresetTags();
        // Must follow the assignment of the tags, which the buttons are updated from.
        savePresetPanel->updateTagButtons();
        savePresetPanel->setVisible (true);
        // Only a visible component can take the keyboard focus, hence after setVisible(). With the
        // whole name selected, typing replaces it.
        savePresetPanel->nameEditor.grabKeyboardFocus();
        savePresetPanel->nameEditor.selectAll();
    }
    else
        savePresetPanel->setVisible (false);
    resized();
}

void QFLibraryPanel::closeSavePresetPanel()
{
    libraryManager->previewPreset ({}, 255);
    savePresetPanel->setVisible (false);
    // Returns the dialog's space to the pack editor or the list.
    resized();
}

void QFLibraryPanel::createPack()
{
    packThumbnailBox->switchAllOff();
    // Deselecting has to come before the editor opens: selectedPackChanged() ends editing and
    // hides the editor when no pack is selected, so in the other order it would undo the two calls
    // below.
    if (libraryManager->getSelectedPackIndex() >= 0)
        libraryManager->setSelectedPackIndex (-1);
    packEditor->setEditing (true, true);
    packEditor->setVisible (true);
    resized();
}

void QFLibraryPanel::importPack()
{
    // The chooser has to live until its callback has run, so it is a member and not a local
    // variable.
    fileChooser = std::make_unique<juce::FileChooser> ("Import pack..", lastImportFolder,
                                                       juce::String ("*") + QFDocumentTypes::packFileExtension, true,
                                                       false, this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [page = juce::Component::SafePointer<QFLibraryPanel> (this)] (const juce::FileChooser& c)
                              {
                                  const auto url = c.getURLResult();
                                  // The page may have been closed while the dialog was open, and
                                  // cancelling gives an empty URL.
                                  if (page == nullptr || url.isEmpty() || ! url.isLocalFile())
                                      return;
                                  const auto file = url.getLocalFile();
                                  if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.exists())
                                      return;
                                  page->lastImportFolder = file.getParentDirectory();
                                  // An owner that sets onImportPackChosen takes over the import;
                                  // otherwise the library manager does it directly.
                                  if (page->onImportPackChosen)
                                      page->onImportPackChosen (url);
                                  else
                                      page->getLibraryManager().importPack (url);
                              });
}

void QFLibraryPanel::choosePackIcon (juce::int16 packIndex)
{
    juce::String packName;
    {
        // The lock covers only the range check and the copy of the name. It is released before the
        // dialog opens, so the library is not blocked while the user chooses.
        const juce::ScopedLock sl (libraryManager->getLock());
        if (packIndex < 0 || packIndex >= (juce::int16) libraryManager->packs.size())
            return;
        packName = libraryManager->packs[(size_t) packIndex].name;
    }

    fileChooser = std::make_unique<juce::FileChooser> ("Load icon for pack [" + packName + "]..", lastIconFolder,
                                                       "*.jpg;*.jpeg;*.gif;*.png", true);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [page = juce::Component::SafePointer<QFLibraryPanel> (this),
                               packIndex] (const juce::FileChooser& c)
                              {
                                  const auto file = c.getResult();
                                  // Cancelling gives an empty File, which leaves both the icon and
                                  // the remembered folder unchanged.
                                  if (page == nullptr || file == juce::File() || file.isDirectory() || ! file.exists())
                                      return;
                                  page->getLibraryManager().setPackIconImage (packIndex, file, {});
                                  page->lastIconFolder = file.getParentDirectory();
                              });
}

//==================================================================================================

void QFLibraryPanel::browserFolderChanged()
{
    // The folder has already changed in the library, so the row only follows it, without a
    // notification.
    selectNavigatorRow ((int) libraryManager->getBrowserFolder(), juce::dontSendNotification, true);
}

void QFLibraryPanel::selectedPackChanged()
{
    packEditor->setEditing (false, false);
    packEditor->setVisible (libraryManager->getSelectedPackIndex() >= 0);
    packsHeader->repaint();
    resized();
    if (packEditor->isVisible())
        packEditor->repaint();
}

void QFLibraryPanel::presetFilterChanged()
{
    categoriesHeader->repaint();
}

void QFLibraryPanel::packsUpdated()
{
    // The height of the pack box depends on the pack count: going from 4 to 5 packs adds a third
    // row.
    resized();
}
