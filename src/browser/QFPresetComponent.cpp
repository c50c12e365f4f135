/*
 * Turns mouse, button and keyboard input on a preset row into calls to the list and the library,
 * and paints the row from its item. A press selects and starts a long-press timer; the timer or a
 * far enough mouse movement starts a preset drag, and the release ends it or narrows the
 * selection. Deleting, renaming and marking a favourite go through the list, while previews,
 * loading and tag changes go to the library. The library answers through listener calls, which
 * refresh the loaded mark, the tags and the group buttons.
 */
#include "browser/QFPresetComponent.h"

#include "browser/QFFileNameFilter.h"
#include "browser/QFGroupButton.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFLibraryVocabulary.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

namespace
{
const juce::Colour shadedColour = QFColours::buttonFill;
const juce::Colour plainColour = QFColours::darkBackground;
const juce::Colour loadedNameColour = QFColours::accentRed;
constexpr juce::uint32 dragImageBackground = 0xff212129;
constexpr float kerning = 0.1f;
constexpr float nameFontPercent = 27.0f;

using QFProportions::truncatedPercentOf;

// Source 0 is the mouse or the first finger. Further fingers are ignored, so they can neither
// start nor end a drag.
bool isPrimary (const juce::MouseEvent& event)
{
    return event.source.getIndex() == 0;
}

juce::Font nameFont (int rowHeight)
{
    return QFFonts::getSemiBoldFont ((float) rowHeight * nameFontPercent / 100.0f, kerning);
}
} // namespace

using Row = QFPresetList::PresetItem::PresetComponent;

Row::PresetComponent (PresetItem& owner)
    : item (owner), list (owner.getList()), library (owner.getList().getLibraryManager())
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setUpImageButton (previewButton, "play_inactive", "play_active", 24, false);
    previewButton.setComponentID ("PREVIEW");
    setUpNameEditor();
    setUpImageButton (editButton, "edit_inactive", "edit_active", 35, false);
    setUpImageButton (favouriteButton, "fav_off", "fav_on", 36, true);
    setUpImageButton (openButton, "pointer_down_off", "pointer_up_off", 40, true);
    // The open button acts on the press, so the row opens or closes before the button is released.
    openButton.setTriggeredOnMouseDown (true);
    setUpTagButtons();
    setUpImageButton (trashButton, "trash_off", "trash_on", 36, false);
    for (int layer = 0; layer < QFLibraryManager::numLayers; ++layer)
    {
        groupButtons[(size_t) layer] = std::make_unique<GroupButton> (item, (juce::uint8) layer, library);
        addAndMakeVisible (*groupButtons[(size_t) layer]);
    }

    // Both states are set silently and before the callbacks exist, so building a row never posts a
    // favourite or opens an item.
    favouriteButton.setToggleState (item.isFavourite, juce::dontSendNotification);
    openButton.setToggleState (item.isOpen(), juce::dontSendNotification);
    installCallbacks();

    // A row made for an item that is already open gets no new message, so it fills its tags here.
    // Passing its own key makes the key check in preloadedPresetChanged succeed.
    if (item.isOpen())
        preloadedPresetChanged (item.presetKey);
    // The silent update keeps a change that comes from the item from running onClick and calling
    // setOpen again.
    item.onOpennessChanged = [this] (bool isOpen) { openButton.setToggleState (isOpen, juce::dontSendNotification); };
    library.listeners.add (this);
}

Row::~PresetComponent()
{
    // The library and the item both hold a way back to this row. Both must be cut here, while the
    // item is still alive, or the next message would reach a destroyed row.
    library.listeners.remove (this);
    item.onOpennessChanged = nullptr;
}

void Row::setUpImageButton (QFDrawableButton& button, const juce::String& normal, const juce::String& on,
                            int insetPercent, bool toggles)
{
    auto* normalImage = QFImages::getDrawable (normal);
    auto* onImage = QFImages::getDrawable (on);
    // A toggling button shows the second picture while it is on, the others only while they are
    // held down.
    if (toggles)
        button.setImages (normalImage, nullptr, nullptr, nullptr, onImage);
    else
        button.setImages (normalImage, nullptr, onImage);
    button.imageInsetPercent = insetPercent;
    button.drawBackground = false;
    button.noPressedLook = true;
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    button.setClickingTogglesState (toggles);
    button.setWantsKeyboardFocus (false);
    addAndMakeVisible (button);
}

// The fill is the colour of the other kind of row, so that the buttons stand out from their own
// row. It is read once, so a later change of item.shaded would not reach the buttons.
void Row::setUpTagButtons()
{
    for (auto& button : tagButtons)
    {
        button = std::make_unique<QFTextButton> (getRowColour());
        button->insetXPercent = 0.0f;
        button->insetYPercent = 0.0f;
        button->cornerPercent = 20.0f;
        button->fillColour = getOtherRowColour();
        button->fillColourOn = getOtherRowColour();
        button->fillColourDown = getOtherRowColour();
        button->setWantsKeyboardFocus (false);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // A placeholder text until preloadedPresetChanged sets the real tags.
        button->setButtonText (QFLibraryVocabulary::genreNames[0]);
        addAndMakeVisible (*button);
    }
}

void Row::setUpNameEditor()
{
    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, getOtherRowColour());
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor.setColour (juce::TextEditor::highlightColourId, QFColours::textHighlight);
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    // The editor takes ownership of the filter because of the true argument.
    nameEditor.setInputFilter (new QFFileNameFilter (QFFileNameFilter::nameCharacters), true);
    nameEditor.addListener (this);
    // Added hidden; startRename shows it.
    addChildComponent (nameEditor);
}

void Row::installCallbacks()
{
    // Press passes this row's key and release passes an empty one, so the preview calls follow how
    // long the button is held and not a click.
    previewButton.onMouseDown = [this] (const juce::MouseEvent&) { library.previewPreset (item.presetKey, 255); };
    previewButton.onMouseUp = [this] (const juce::MouseEvent&) { library.previewPreset ({}, 255); };
    editButton.onClick = [this] { startRename(); };
    favouriteButton.onClick = [this]
    {
        selectOnly();
        // The button has already toggled when onClick runs, so its state is the new value. The
        // item is updated at once and the list gets the same value.
        item.isFavourite = favouriteButton.getToggleState();
        list.postFavourite (item.presetKey, item.isFavourite);
    };
    openButton.onClick = [this]
    {
        selectOnly();
        item.setOpen (openButton.getToggleState());
    };
    // Only this row's preset is passed on, even when several rows are selected.
    trashButton.onClick = [this] { list.confirmDelete ({ item.presetKey }); };
    for (int i = 0; i < (int) tagButtons.size(); ++i)
        tagButtons[(size_t) i]->onClick = [this, i] { chooseTag (i); };
}

void Row::chooseTag (int index)
{
    if (! list.chooseSingleTag)
        return;

    // The chooser answers later, maybe after a rebuild: the answer holds copies only.
    const auto presetKey = library.getPreloadedPreset();
    const auto tags = library.getPreloadedPresetTags();
    list.chooseSingleTag (tags[(size_t) index],
                          [library = &library, presetKey, tags, index] (const Tags& chosen)
                          {
                              // Choosing the tag that is already there writes nothing.
                              if (chosen[0] == tags[(size_t) index])
                                  return;
                              auto changed = tags;
                              // Only the slot asked about changes: with index 1 and the answer x,
                              // the tags {a, b, c} become {a, x, c}.
                              changed[(size_t) index] = chosen[0];
                              library->setTagsForPreset (presetKey, changed);
                          });
}

//==================================================================================================

juce::Colour Row::getRowColour() const
{
    return juce::Colour (item.shaded ? shadedColour : plainColour);
}

juce::Colour Row::getOtherRowColour() const
{
    return juce::Colour (item.shaded ? plainColour : shadedColour);
}

// A name of 43 characters is shown whole; from 44 on it is the first 44 characters and "..", 46 in
// all.
juce::String Row::getShownName (const juce::String& displayName)
{
    if (displayName.length() < nameCharacterLimit)
        return displayName;
    return displayName.substring (0, nameCharacterLimit) + "..";
}

// A key of 31 characters shows its last 30. One of 32 shows the characters at index 1 to 29 and
// "..", 31 in all.
juce::String Row::getDragText (const juce::String& presetKey)
{
    if (presetKey.length() < dragKeyCharacterLimit)
        return presetKey.substring (1);
    return presetKey.substring (1, dragKeyCharacterLimit - 2) + "..";
}

void Row::resized()
{
    const auto closedHeight = list.getClosedRowHeight();
    layOutFirstLine (closedHeight);
    layOutDetails (closedHeight, list.getOpenPartHeight());
}

// Fills the line from the right, after reserving the preview block on the left. With h = 40 and
// 480 usable, the preview block takes 80, open starts at 440, favourite at 400, trash at 360 and
// edit, 48 wide, at 312. The name editor gets the rest: x = 80, width 312 - 80 - 8 = 224.
void Row::layOutFirstLine (int h)
{
    const auto usable =
        juce::jmax (0, getWidth() - list.getScrollBarThickness() - truncatedPercentOf (getWidth(), 1.4f));
    const auto lineHeight = juce::jmin (getHeight(), h);
    const auto previewBlock = juce::jmin (usable, 2 * h);
    const auto previewX = juce::roundToInt (0.2f * (float) h);
    previewButton.setBounds (previewX, 0, juce::jmax (0, previewBlock - previewX), lineHeight);

    auto right = usable;
    for (auto* button : { &openButton, &favouriteButton, &trashButton })
    {
        // When space runs out, the buttons placed last shrink to zero first, and none reaches into
        // the preview block.
        const auto side = juce::jmin (juce::jmax (0, right - previewBlock), h);
        right -= side;
        button->setBounds (right, 0, side, lineHeight);
    }
    const auto editWidth = juce::jmin (juce::jmax (0, right - previewBlock), juce::roundToInt (1.2f * (float) h));
    right -= editWidth;
    editButton.setBounds (right, 0, editWidth, lineHeight);

    const auto margin = juce::roundToInt (0.3f * (float) h);
    nameEditor.setBounds (previewBlock, margin, juce::jmax (0, right - previewBlock - previewX),
                          juce::jmax (0, lineHeight - 2 * margin));
    // Setting the font again on each layout keeps the edited name at the size that paint uses, as
    // both derive it from the closed row height.
    nameEditor.applyFontToAllText (nameFont (h));
}

// Here h is the closed row height and u the height of the part that opens below it. With h = 40
// and u = 160, full is 200 and strip is 40; a tag 21 high then sits at y = 40 + 19 / 2 = 49, and
// the group buttons start at 40 + 40 + 2 = 82.
void Row::layOutDetails (int h, int u)
{
    const auto width = getWidth();
    const auto full = juce::jmax (0, h + u);
    const auto tagWidth = truncatedPercentOf (width, 27.1f);
    const auto tagHeight = truncatedPercentOf (full, 10.5f);
    const auto strip = juce::jmin (u, h);
    const auto margin = truncatedPercentOf (width, 7.5f);
    const auto span = width - 2 * margin;
    const auto tagY = h + (strip - tagHeight) / 2;
    // Left, centred and right within the margins: a span of 850 and tags 270 wide give the offsets
    // 0, 290 and 580.
    const int tagX[] { margin, margin + (span - tagWidth) / 2, margin + span - tagWidth };
    for (size_t i = 0; i < tagButtons.size(); ++i)
        tagButtons[i]->setBounds (tagX[i], tagY, tagWidth, tagHeight);

    // Laid out for the open height, so the buttons keep their size while the row animates.
    auto y = h + strip + truncatedPercentOf (full, 1.0f);
    // A further 3 percent stays free at the bottom. With full = 200 and y = 82, 200 - 82 - 6 = 112
    // is shared by the layers, and the integer division leaves any remainder unused below the last
    // button.
    const auto columnHeight = juce::jmax (0, full - y - truncatedPercentOf (full, 3.0f));
    const auto each = columnHeight / QFLibraryManager::numLayers;
    for (auto& button : groupButtons)
    {
        button->setBounds (margin, y, juce::jmax (0, span), juce::jmax (0, juce::jmin (each, full - y)));
        y += each;
    }
}

void Row::paint (juce::Graphics& g)
{
    const auto h = list.getClosedRowHeight();
    const auto listWidth = list.getWidth();
    if (item.shaded)
    {
        const auto x = (float) listWidth * 0.015f;
        g.setColour (juce::Colour (shadedColour));
        // Uses the row's whole current height, so the shading also covers the opened part. An
        // unshaded row paints no background.
        g.fillRoundedRectangle (x, 0.0f, (float) (getWidth() - list.getScrollBarThickness()) - x, (float) getHeight(),
                                0.15f * (float) h);
    }

    g.setColour (item.isLoaded ? loadedNameColour : QFColours::text);
    g.setFont (nameFont (h));
    // The name stays on the first line however far the row is open.
    g.drawText (getShownName (item.displayName), 2 * h, 0, juce::jmax (0, juce::jmax (0, listWidth - 2 * h) - 2 * h),
                juce::jmin (h, getHeight()), juce::Justification::centredLeft, true);

    // The selection mark is a dot that ends at the edit button's left edge; a button 40 high gives
    // a dot of diameter 4.
    if (item.isSelected())
    {
        const auto edit = editButton.getBounds().toFloat();
        const auto diameter = 0.1f * edit.getHeight();
        g.setColour (juce::Colours::white);
        g.fillEllipse (edit.getX() - diameter, edit.getCentreY() - diameter / 2.0f, diameter, diameter);
    }
}

//==================================================================================================

void Row::selectOnly()
{
    item.setSelected (true, true);
}

// Pressing a row that is already selected changes nothing, so a drag can carry the whole
// selection. If no drag follows, mouseUp reduces the selection to this row.
void Row::selectOnPress (const juce::MouseEvent& event)
{
    if (item.isSelected())
        return;

    auto* parent = item.getParentItem();
    const bool extend = event.mods.isShiftDown() || event.mods.isCtrlDown() || event.mods.isCommandDown();
    // The range needs an anchor, so shift with nothing selected simply selects this row.
    if (event.mods.isShiftDown() && parent != nullptr && list.getNumSelectedItems() > 0)
    {
        // The range runs from the first selected item to this one in either direction: with 5 and
        // 2 the items 2 to 5 are added. The indices only fit together when both items have the
        // same parent.
        const auto first = list.getSelectedItem (0)->getIndexInParent();
        const auto here = item.getIndexInParent();
        for (int i = juce::jmin (first, here); i <= juce::jmax (first, here); ++i)
            parent->getSubItem (i)->setSelected (true, false);
    }
    // Any of the three modifiers keeps the other selected rows; a plain press drops them.
    item.setSelected (true, ! extend);
}

void Row::mouseDown (const juce::MouseEvent& event)
{
    if (! isPrimary (event) || list.presetDragActive)
        return;

    // Selection comes first because a drag takes its keys from the selected rows.
    selectOnPress (event);
    if (event.source.isTouch())
        list.dragScroller->beginDrag();
    startTimer (longPressMs);
}

void Row::mouseDrag (const juce::MouseEvent& event)
{
    // A moving finger belongs to the scroller, so touch can only start a preset drag through the
    // long press.
    if (! isPrimary (event) || event.source.isTouch() || list.presetDragActive)
        return;
    // In a list 500 wide the pointer must move more than 50 before the drag starts, so small
    // movements during a click do nothing.
    if (juce::roundToInt (event.getDistanceFromDragStart()) > truncatedPercentOf (list.getWidth(), 10.0f))
        startPresetDrag();
}

// Runs once per press. If the button or finger is still down and has moved less than a tenth of
// the list's width, the press becomes a preset drag.
void Row::timerCallback()
{
    stopTimer();
    auto main = juce::Desktop::getInstance().getMainMouseSource();
    const auto moved = main.getRawScreenPosition().getDistanceFrom (main.getLastMouseDownPosition());
    if (main.isDragging() || main.getCurrentModifiers().isAnyMouseButtonDown())
    {
        if (moved < 0.1f * (float) list.getWidth())
        {
            // Scrolling must end before the preset drag starts, or the same finger would drive
            // both.
            list.dragScroller->endDrag();
            startPresetDrag();
        }
    }
}

void Row::mouseUp (const juce::MouseEvent& event)
{
    if (! isPrimary (event))
        return;

    // A release before the long-press time must stop the timer, or it could fire during a later
    // press.
    stopTimer();
    if (list.presetDragActive)
    {
        finishPresetDrag (event);
        // Returning here keeps a multiple selection after a drag; the code below would reduce it
        // to this row.
        return;
    }
    if (list.getNumSelectedItems() > 1 && ! event.mods.isShiftDown() && ! event.mods.isCtrlDown()
        && ! event.mods.isCommandDown())
        selectOnly();
}

void Row::mouseDoubleClick (const juce::MouseEvent&)
{
    // The copy stays valid through the call even if loading were to remove this row and its item.
    const auto key = item.presetKey;
    library.loadPreset (key);
}

// With a list 500 wide and h = 40 the width is 500 - 48 - 80 = 372, and two keys give a picture 80
// high with its text starting at x = 48. Without keys or room the image is null, which
// startPresetDrag takes as no drag.
juce::Image Row::makeDragImage (const juce::StringArray& presetKeys, int listWidth, int h)
{
    const auto width = juce::jmax (0, juce::jmax (0, listWidth - juce::roundToInt (1.2f * (float) h))
                                          - juce::roundToInt (2.0f * (float) h));
    if (width == 0 || h <= 0 || presetKeys.isEmpty())
        return {};

    juce::Image image (juce::Image::ARGB, width, presetKeys.size() * h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (dragImageBackground));
    g.setColour (QFColours::text.withAlpha ((juce::uint8) 0x80));
    g.setFont (nameFont (h));
    const auto x = juce::roundToInt (1.2f * (float) h);
    for (int i = 0; i < presetKeys.size(); ++i)
        g.drawText (getDragText (presetKeys[i]), x, i * h, juce::jmax (0, width - x), h,
                    juce::Justification::centredLeft, true);
    return image;
}

void Row::startPresetDrag()
{
    // The movement may have started the drag before the long press was due; a timer left running
    // could start it a second time.
    stopTimer();
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    const auto keys = list.getSelectedKeys();
    const auto image = makeDragImage (keys, list.getWidth(), list.getClosedRowHeight());
    if (container == nullptr || ! image.isValid())
        return;

    juce::Array<juce::var> description;
    // The description is an array with one string per preset, each the key behind a "p", so a drop
    // target has to strip that letter to get the key.
    for (const auto& key : keys)
        description.add ("p" + key);
    // The offset counts from the mouse, so the negated position lines the picture up with the
    // row's top left corner.
    const auto offset = -getMouseXYRelative();
    container->startDragging (description, this, juce::ScaledImage (image, 1.0), false, &offset);
    // Set only once the drag has been started, so the early return leaves the normal mouse
    // handling working. From here on mouseDown and mouseDrag do nothing, and mouseUp ends the
    // drag.
    list.presetDragActive = true;
}

void Row::finishPresetDrag (const juce::MouseEvent& event)
{
    const auto screenPosition = event.getScreenPosition();
    // Null when no component of this program lies under the pointer. The list gets this and the
    // inside flag and decides what the drop does.
    auto* under = juce::Desktop::getInstance().findComponentAt (screenPosition);
    const bool insideList = list.getScreenBounds().contains (screenPosition);
    list.dropPresetsOutside (list.getSelectedKeys(), under, insideList);
}

//==================================================================================================

void Row::startRename()
{
    selectOnly();
    // Starts from the full name, not the shortened one that the row paints, and sends no change
    // message.
    nameEditor.setText (item.displayName, false);
    nameEditor.setVisible (true);
    nameEditor.toFront (false);
    // The editor must be visible by now, as a hidden component cannot take the focus.
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void Row::commitRename()
{
    // Hiding the editor also makes it lose the focus, which leads back here. The check lets one
    // rename post its name once, and after escape not at all.
    if (! nameEditor.isVisible())
        return;
    nameEditor.setVisible (false);
    list.postRename (item.presetKey, nameEditor.getText());
}

void Row::cancelRename()
{
    // Hidden before it is cleared, so the focus loss that follows finds no visible editor and
    // commits nothing.
    nameEditor.setVisible (false);
    nameEditor.clear();
}

void Row::textEditorReturnKeyPressed (juce::TextEditor&)
{
    commitRename();
}

void Row::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    cancelRename();
}

// Clicking elsewhere keeps the typed name, just as return does; only escape drops it.
void Row::textEditorFocusLost (juce::TextEditor&)
{
    commitRename();
}

void Row::loadedPresetChanged (juce::String presetKey)
{
    // Each row compares the key for itself, so the same message marks the new row and clears the
    // old one.
    item.isLoaded = presetKey == item.presetKey;
    repaint();
}

void Row::preloadedPresetChanged (juce::String presetKey)
{
    // The library holds the tags of one preloaded preset at a time, so rows of other presets must
    // not take them.
    if (presetKey != item.presetKey)
        return;

    const auto& tags = library.getPreloadedPresetTags();
    for (size_t i = 0; i < tagButtons.size(); ++i)
        tagButtons[i]->setButtonText (QFLibraryVocabulary::getTagText (tags[i]));
    for (auto& button : groupButtons)
        button->repaint();
}
