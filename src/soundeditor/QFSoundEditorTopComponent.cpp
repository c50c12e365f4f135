/*
 * Runs the header strip of the sounds-editor page, where the bound layer's group is named, saved
 * or replaced by a dropped file. SAVE AS, CANCEL and the edit icon set flags on the group manager;
 * its listener callbacks come back here and end in showNaming, which switches the name editor
 * between locked and editable. Both save paths filter the typed text, look the name up with the
 * key prefix in front, and ask through a popup when such a group exists. The layer is a borrowed
 * pointer set by setLayer, and code that needs its index tests it for null first.
 */
#include "soundeditor/QFSoundEditorTopComponent.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "editor/QFRandomName.h"
#include "model/QFLayer.h"
#include "processor/QFManager.h"
#include "session/QFEditorState.h"
#include "session/QFPopupController.h"
#include "soundeditor/QFGroupNameFilter.h"

namespace
{
const juce::Colour pillFill { 0xff1c1d24 };
const juce::Colour stripFill { QFColours::buttonFill };
const juce::Colour dropHighlightColour { QFColours::mappingBlue.withAlpha ((juce::uint8) 0x33) };
constexpr const char* emptyNamePrompt = "CREATE OR LOAD A NEW GROUP...";

// Layout, in percent of the header's width (W) or height (H).
constexpr float nameWidthPercentW = 38.58f;
constexpr float nameTopPercentH = 36.79f;
constexpr float nameHeightPercentH = 28.84f;
constexpr float nameTrimPercentW = 3.0f;
// Taken from the name box's own height, not the header's; the indent below is likewise a
// percentage of that box's width.
constexpr float nameFontPercent = 37.9f;
constexpr float nameIndentPercent = 4.112f;
constexpr float nameCornerPercentH = 4.79f;
constexpr float pillY = 0.389f, pillWidth = 0.0688f, pillHeight = 0.2464f;
constexpr float closeX = 0.8698f, cancelX = 0.79f, saveX = 0.08f, saveAsX = 0.161f;
constexpr float editXPercentW = 65.9f, menuXPercentW = 68.8f, undoXPercentW = 71.5f, redoXPercentW = 73.7f;
constexpr float stripCornerPercentW = 0.439252f;
constexpr float dropCornerPercentH = 5.0f;
constexpr float cancelIdleAlpha = 0.5f;

using QFProportions::truncatedPercentOf;
} // namespace

// The children must exist before installHandlers and showNaming, which dereference them. The
// listener is added last, so no callback can meet a button that is still null.
QFSoundEditorTopComponent::QFSoundEditorTopComponent (QFManager& owner)
    : manager (owner), groupManager (owner.getGroupManager()), groupFileDrop (owner)
{
    saveButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    configurePillButton (*saveButton, "SAVE");
    saveAsButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    configurePillButton (*saveAsButton, "SAVE AS...");
    configureNameEditor();
    closeButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    configurePillButton (*closeButton, "CLOSE");
    cancelButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    configurePillButton (*cancelButton, "CANCEL");

    // Lies over the locked name with the same bounds and takes its clicks, which open the groups
    // menu. It stays on top so that the editor cannot cover it.
    nameAreaButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    nameAreaButton->setComponentID (groupMenuAreaID);
    nameAreaButton->setAlwaysOnTop (true);
    nameAreaButton->drawBackground = false;
    addAndMakeVisible (*nameAreaButton);

    menuButton = makeImageButton ("menu_off", "menu_on", 32);
    menuButton->setClickingTogglesState (true);
    menuButton->setToggleState (false, juce::dontSendNotification);
    menuButton->setComponentID (groupMenuAreaID);
    undoButton = makeImageButton ("undo_off", "undo_on", 32);
    redoButton = makeImageButton ("redo_off", "redo_on", 32);
    diceButton = makeImageButton ("dice_off", "dice_on", 30);
    diceButton->setVisible (false);
    editButton = makeImageButton ("edit_inactive", "edit_active", 30);

    installHandlers();
    showNaming (false, false);
    groupManager.listeners.add (this);
}

QFSoundEditorTopComponent::~QFSoundEditorTopComponent()
{
    // The group manager keeps this header's address, so it has to be dropped before the children
    // are destroyed.
    groupManager.listeners.remove (this);
    layer = nullptr;
}

void QFSoundEditorTopComponent::configurePillButton (QFTextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.insetXPercent = button.insetYPercent = 0.0f;
    button.cornerPercent = 50.0f;
    button.fillColour = pillFill;
    button.fillColourOn = QFColours::accentDark;
    button.fillColourDown = QFColours::accentDark;
    button.textColourOn = QFColours::accent;
    addAndMakeVisible (button);
}

void QFSoundEditorTopComponent::configureNameEditor()
{
    nameEditor = std::make_unique<juce::TextEditor> ("", 0);
    nameEditor->setComponentID (nameEditorID);
    nameEditor->setJustification (juce::Justification::centredLeft);
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        nameEditor->setColour (id, juce::Colours::transparentBlack);
    nameEditor->setColour (juce::TextEditor::textColourId, QFColours::text);
    nameEditor->setColour (juce::TextEditor::highlightColourId, QFColours::textDimmed);
    nameEditor->setColour (juce::CaretComponent::caretColourId, QFColours::text);
    nameEditor->setTextToShowWhenEmpty (emptyNamePrompt, QFColours::textDimmed.withAlpha ((juce::uint8) 0x80));
    // These three settings form the locked state; showNaming flips them together when naming
    // starts and ends.
    nameEditor->setReadOnly (true);
    nameEditor->setCaretVisible (false);
    nameEditor->setInterceptsMouseClicks (false, false);
    // The editor owns the filter and deletes it. It acts on text being inserted; the save paths
    // filter the whole text again.
    nameEditor->setInputFilter (new QFGroupNameFilter(), true);
    // triggerClick posts the click, so the save or cancel runs after the editor's key handling has
    // returned.
    nameEditor->onReturnKey = [this] { saveButton->triggerClick(); };
    nameEditor->onEscapeKey = [this] { cancelButton->triggerClick(); };
    addAndMakeVisible (*nameEditor);
}

std::unique_ptr<QFDrawableButton> QFSoundEditorTopComponent::makeImageButton (const juce::String& off,
                                                                              const juce::String& on, int inset)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->setImages (QFImages::getDrawable (off), nullptr, QFImages::getDrawable (on), nullptr,
                       QFImages::getDrawable (on));
    button->drawBackground = false;
    button->imageInsetPercent = inset;
    // Keeps the keyboard focus in the name editor when the dice is clicked, so typing can go on.
    button->setWantsKeyboardFocus (false);
    addAndMakeVisible (*button);
    return button;
}

void QFSoundEditorTopComponent::installHandlers()
{
    saveButton->onClick = [this] { save(); };
    saveAsButton->onClick = [this] { saveAs(); };
    cancelButton->onClick = [this]
    {
        // Cleared here as well as the edit flag, otherwise the next SAVE would still take the
        // save-as branch.
        groupManager.saveAsActive = false;
        if (groupManager.isEditGroupNameActive())
            groupManager.setEditGroupNameActive (false);
    };
    closeButton->onClick = [this] { closePage(); };
    connectUndoRedo (*this, *undoButton, *redoButton);
    editButton->onClick = [this] { groupManager.setEditGroupNameActive (! groupManager.isEditGroupNameActive()); };
    // setText does not pass through the editor's input filter, so the proposed name is filtered by
    // hand.
    diceButton->onClick = [this]
    { nameEditor->setText (QFGroupNameFilter::filter (getRandomName()), juce::dontSendNotification); };
    menuButton->onClick = [this] { groupManager.setShowGroupPopupForSoundEditor (menuButton->getToggleState()); };
    // The synchronous notification runs menuButton's onClick with the new state, so both ways into
    // the menu share one path. If the toggle is already on, nothing happens.
    nameAreaButton->onClick = [this] { menuButton->setToggleState (true, juce::sendNotificationSync); };
}

void QFSoundEditorTopComponent::setLayer (QFLayer* newLayer)
{
    layer = newLayer;
    // A locked editor means that no name is being typed, so nothing is overwritten. With a null
    // layer the last name stays on screen.
    if (layer != nullptr && nameEditor->isReadOnly())
        showGroupName (groupManager.getGroupName (layer->getIndex()));
}

// Needs a bound layer: there is no null test here, so each caller makes it first.
juce::uint8 QFSoundEditorTopComponent::layerIndex() const
{
    return (juce::uint8) layer->getIndex();
}

void QFSoundEditorTopComponent::closePage()
{
    auto& editorState = manager.getEditorState();
    editorState.setExtraPanel (QFExtraPanel::none);
    editorState.setCurrentPanel (QFEditorPanel::none);
}

//==================================================================================================
void QFSoundEditorTopComponent::save()
{
    if (layer == nullptr)
        return;
    const auto name = QFGroupNameFilter::filter (nameEditor->getText());
    // An existing group is asked about before any mode is looked at. Groups are stored under a
    // key, the prefix character followed by the name, so the prefix goes in front for the lookup.
    if (name.isNotEmpty() && groupManager.containsGroup (juce::String::charToString (QFGroupManager::keyPrefix) + name))
    {
        saveAskingFirst (name, false);
        return;
    }
    if (groupManager.saveAsActive)
    {
        // Takes the bare name, whereas saveGroupWithName below takes the prefixed key.
        groupManager.confirmSaveGroupAs (name, layerIndex());
        return;
    }
    // Saving an empty name during an edit counts as giving up: the layer's current name is put
    // back and naming ends. Creating is left out, because there an empty editor is the starting
    // point.
    if (name.isEmpty() && groupManager.isEditGroupNameActive() && ! groupManager.isCreateGroupActive())
    {
        groupChanged (groupManager.getGroupName (layer->getIndex()));
        groupManager.setEditGroupNameActive (false);
        return;
    }
    if (name.isNotEmpty())
    {
        groupManager.saveGroupWithName (juce::String::charToString (QFGroupManager::keyPrefix) + name, layerIndex());
        return;
    }
    // Reached with an empty name when no edit is active or a group is being created: it shows an
    // empty editor to type in.
    createGroupActiveChanged (true);
}

void QFSoundEditorTopComponent::saveAs()
{
    if (layer == nullptr)
        return;
    // SAVE AS works in two clicks. The first sets saveAsActive and opens the name for editing
    // unless it is open already; the second saves under what was typed.
    if (! groupManager.saveAsActive)
    {
        groupManager.saveAsActive = true;
        if (! groupManager.isEditGroupNameActive())
            groupManager.setEditGroupNameActive (true);
        return;
    }
    const auto name = QFGroupNameFilter::filter (nameEditor->getText());
    if (name.isNotEmpty() && groupManager.containsGroup (juce::String::charToString (QFGroupManager::keyPrefix) + name))
        saveAskingFirst (name, true);
    else
        groupManager.confirmSaveGroupAs (name, layerIndex());
}

void QFSoundEditorTopComponent::saveAskingFirst (const juce::String& name, bool viaSaveAs)
{
    // The answer may come after a state swap or after the page is gone: it reads the name and the
    // layer from the header as they are then, and does nothing once the header has no layer.
    juce::Component::SafePointer<QFSoundEditorTopComponent> self (this);
    manager.getPopupController().addPopupMessage (
        QFPopupType::confirmOverwriteGroup, name,
        [self, viaSaveAs] (int result)
        {
            // The order matters: self turns null when the header is deleted, so it must be tested
            // before its layer is read.
            if (result != QFPopupController::resultYes || self == nullptr || self->layer == nullptr)
                return;
            const auto typed = QFGroupNameFilter::filter (self->nameEditor->getText());
            if (typed.isEmpty())
                return;
            if (viaSaveAs)
                self->groupManager.confirmSaveGroupAs (typed, self->layerIndex());
            else
                self->groupManager.saveGroupWithName (juce::String::charToString (QFGroupManager::keyPrefix) + typed,
                                                      self->layerIndex());
        });
}

//==================================================================================================
void QFSoundEditorTopComponent::groupChanged (const juce::String& groupKey)
{
    createGroupActiveChanged (false);
    showGroupName (layer != nullptr ? groupManager.getGroupName (layer->getIndex()) : groupKey);
}

void QFSoundEditorTopComponent::showGroupName (const juce::String& groupKey)
{
    // Cuts off the prefix character that the save paths add. An empty key gives empty text, and
    // the editor then shows its prompt.
    nameEditor->setText (groupKey.substring (1), juce::sendNotification);
}

// The one place that switches the look, so the controls cannot disagree. The name area has to hide
// during naming, or it would take the clicks meant for the editor. Clearing comes before
// selecting, so creating starts with nothing selected, while editing selects the old name and the
// first key typed replaces it.
void QFSoundEditorTopComponent::showNaming (bool on, bool clear)
{
    editButton->setVisible (! on);
    diceButton->setVisible (on);
    cancelButton->setAlpha (on ? 1.0f : cancelIdleAlpha);
    cancelButton->setInterceptsMouseClicks (on, on);
    nameAreaButton->setVisible (! on);
    nameEditor->setReadOnly (! on);
    nameEditor->setCaretVisible (on);
    nameEditor->setInterceptsMouseClicks (on, on);
    if (clear)
        nameEditor->clear();
    if (on)
        nameEditor->selectAll();
    else
        nameEditor->setHighlightedRegion ({});
    // Focus can only go to a component that is on screen, and the flags may change while the page
    // is not.
    if (on && isShowing())
        nameEditor->grabKeyboardFocus();
}

void QFSoundEditorTopComponent::createGroupActiveChanged (bool on)
{
    // The flag doubles as clear: true opens an empty editor, false ends naming and leaves the text
    // alone.
    showNaming (on, on);
}

void QFSoundEditorTopComponent::editGroupNameActiveChanged (bool on)
{
    showNaming (on, false);
}

void QFSoundEditorTopComponent::showGroupPopupForSoundEditorChanged (bool show)
{
    // Sent silently, because a notification would run onClick and report the state back to the
    // group manager it came from.
    menuButton->setToggleState (show, juce::dontSendNotification);
    // While a name is typed the editor itself takes the clicks.
    nameAreaButton->setVisible (! show && nameEditor->isReadOnly());
}

//==================================================================================================
bool QFSoundEditorTopComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return QFGroupFileDrop::isGroupFileDrag (files);
}

void QFSoundEditorTopComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHighlight = true;
    repaint();
}

void QFSoundEditorTopComponent::fileDragExit (const juce::StringArray&)
{
    dropHighlight = false;
    repaint();
}

void QFSoundEditorTopComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first file is loaded. The path is tested because juce::File expects an absolute
    // one. The highlight goes out below even when nothing was loaded.
    if (layer != nullptr && isInterestedInFileDrag (files) && juce::File::isAbsolutePath (files[0]))
        groupFileDrop.load (juce::File (files[0]), layerIndex());
    dropHighlight = false;
    repaint();
}

//==================================================================================================
void QFSoundEditorTopComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Centres the box, then shortens the editor on the right only. In a header 1000 wide the box
    // is 385 wide from x 307, and the editor takes 355 of it.
    const auto c = truncatedPercentOf (w, nameWidthPercentW);
    const juce::Rectangle<int> nameBounds { (w - c) / 2, truncatedPercentOf (h, nameTopPercentH),
                                            std::max (c - truncatedPercentOf (w, nameTrimPercentW), 0),
                                            truncatedPercentOf (h, nameHeightPercentH) };
    nameEditor->setBounds (nameBounds);
    // Follows the box height, so it is applied again on each resize: a box 30 high gives a font of
    // about 11.4.
    nameEditor->applyFontToAllText (
        QFFonts::getRegularFont ((float) nameBounds.getHeight() * nameFontPercent / 100.0f, 0.1f));
    const auto indent = truncatedPercentOf (nameBounds.getWidth(), nameIndentPercent);
    if (nameEditor->getLeftIndent() != indent || nameEditor->getTopIndent() != 0)
        nameEditor->setIndents (indent, 0);
    nameAreaButton->setBounds (nameBounds);

    closeButton->setBoundsRelative (closeX, pillY, pillWidth, pillHeight);
    cancelButton->setBoundsRelative (cancelX, pillY, pillWidth, pillHeight);
    saveButton->setBoundsRelative (saveX, pillY, pillWidth, pillHeight);
    saveAsButton->setBoundsRelative (saveAsX, pillY, pillWidth, pillHeight);

    const auto side = std::max (truncatedPercentOf (h, nameHeightPercentH), 0);
    const auto y = truncatedPercentOf (h, nameTopPercentH);
    editButton->setBounds (truncatedPercentOf (w, editXPercentW), y, side, side);
    // Shares the edit button's place; showNaming shows one of the two at a time.
    diceButton->setBounds (truncatedPercentOf (w, editXPercentW), y, side, side);
    menuButton->setBounds (truncatedPercentOf (w, menuXPercentW), y, side, side);
    undoButton->setBounds (truncatedPercentOf (w, undoXPercentW), y, side, side);
    redoButton->setBounds (truncatedPercentOf (w, redoXPercentW), y, side, side);
}

void QFSoundEditorTopComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (QFColours::darkBackground);

    juce::Path strip;
    const auto corner = w * stripCornerPercentW / 100.0f;
    // Rounds the top corners only, where the dark background shows through. The limits keep a
    // corner within half of each side: 1000 wide gives about 4.4, but a strip 6 high gets 3
    // vertically.
    strip.addRoundedRectangle (0.0f, 0.0f, w, h, std::min (corner, w / 2.0f), std::min (corner, h / 2.0f), true, true,
                               false, false);
    g.setColour (stripFill);
    g.fillPath (strip);

    // Painted at the full width, without the trim made in resized, so the text ends before the box
    // does.
    const auto f = truncatedPercentOf (getWidth(), nameWidthPercentW);
    g.setColour (pillFill);
    g.fillRoundedRectangle ((float) ((getWidth() - f) / 2), (float) truncatedPercentOf (getHeight(), nameTopPercentH),
                            (float) f, (float) truncatedPercentOf (getHeight(), nameHeightPercentH),
                            h * nameCornerPercentH / 100.0f);

    // Painted last and one fifth opaque, so the strip and the name box still show through.
    if (dropHighlight)
    {
        g.setColour (dropHighlightColour);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * dropCornerPercentH / 100.0f);
    }
}
