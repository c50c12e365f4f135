/*
 * Shows the bound layer's sounds of the selected round-robin layer as rectangles over a keyboard,
 * and turns mouse, menu, zoom and file-drop input into changes of that layer. The layer holds the
 * truth: handlers write to it or to its sound list operations, and the listener callbacks bring
 * the view back in line. updateView rebuilds the rectangles and then calls resized, which works
 * out the geometry that hit tests, painting and drops read later. Imports pass their input through
 * members (importFiles, dropTargetKey, dropBand), which have to be set before importSamples runs.
 * Menu, popup and file dialog answer later, so their callbacks check what still exists.
 */
#include "soundeditor/QFSoundsMappingsEditor.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoice.h"
#include "model/QFLayerRenderer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "processor/QFManager.h"
#include "processor/QFUndoHistory.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "session/QFPopupController.h"
#include "soundeditor/QFMappingGeometry.h"

#include <algorithm>

namespace
{
using G = QFMappingGeometry;

// Layout, in percent of the editor's width (W) or height (H).
constexpr float mapLeftPercentW = 8.62f;
constexpr float keyboardTopPercentH = 55.3f;
constexpr float mapWidthPercentW = 82.76f;
constexpr float keyboardHeightPercentH = 33.97f;
// Added to the top percentage, this puts the drawn keyboard between 73.27% and 89.27% of the
// height, just above the zoom bar at 90.9%.
constexpr float keyboardOffsetPercentH = 17.97f;
constexpr float zoomBarTopPercentH = 90.9f;
constexpr float zoomBarHeightPercentH = 8.0f;
// The map is centred by height and then raised: (100 - 56.4) / 2 - 6.7 puts its top at about 15.1%
// and its bottom at about 71.5%, clear of the keyboard below.
constexpr float mapHeightPercentH = 56.4f;
constexpr float mapRaisePercentH = 6.7f;
// Unlike the percentages around them, these are fractions of the editor's size from 0 to 1, as
// setBoundsRelative takes them.
const juce::Rectangle<float> zoomOutBounds { 0.047f, 0.891f, 0.0423f, 0.11f };
const juce::Rectangle<float> zoomInBounds { 0.91f, 0.891f, 0.0423f, 0.11f };

// The row of controls.
constexpr float rowXPercentW = 8.68f, rowYPercentH = 3.61f, rowWidthPercentW = 82.55f, rowHeightPercentH = 8.0f;
// These are shares of the editor's width, not of the row's. Together they make 79.5% in a row of
// 82.55%, so the remaining 3.05% is spread over the five gaps, 0.61% each. A wider item eats into
// those gaps.
constexpr float previewWidthPercent = 11.1f, mapAcrossWidthPercent = 17.2f, fromMidiWidthPercent = 17.2f;
constexpr float rootNoteWidthPercent = 13.0f, spacerWidthPercent = 11.0f, removeWidthPercent = 10.0f;
constexpr float rowCornerPercent = 15.0f;
constexpr float rowTextPercent = 42.0f;
const juce::Colour rowFill { 0xff26272f };
const juce::Colour previewText { 0xffcdd1e3 };

// The grid.
const juce::Colour blackKeyColumn { 0xff21222a };
const juce::Colour whiteKeyColumn { 0xff282931 };
constexpr const char* dropHint = "DROP A SAMPLE HERE OR RIGHT-CLICK TO OPEN BROWSER.";
constexpr float hintFontPercentH = 2.96f;

// The drop preview.
constexpr float previewShrinkPercentH = 0.8f;
constexpr float previewCornerPercentH = 0.4f;

constexpr int menuTextPercent = 29;
constexpr int zoomRepeatStartMs = 250;
constexpr int zoomRepeatIntervalMs = 50;
constexpr int rightDragTolerance = 8;
// The count is stored through a cast to eight bits, where 0 means that no drag is going on.
// Without this cap 256 files would wrap to 0 and the drop would be ignored. The cap concerns the
// preview count; an import still takes the whole list.
constexpr int maxDraggedFileCount = 255;

using QFProportions::truncatedPercentOf;

bool isBlackKey (int key)
{
    return juce::MidiMessage::isMidiNoteBlack (key);
}

// The settings are copied through the sound's own saved form, and the recordings are then added
// from its entries, each file with its current bpm. The result is independent of the sound, so it
// can be used after the sound list has changed.
QFSoundDescription descriptionOf (const QFSamplerSound& sound)
{
    QFSoundDescription description;
    QFSamplerSound::loadFromBlob (sound.saveToBlob(), description);
    for (const auto& entry : sound.entries)
        description.files.push_back ({ entry.file, entry.bpm.load() });
    return description;
}
} // namespace

//==================================================================================================
QFSoundsMappingsEditor::QFSoundsMappingsEditor (QFManager& owner) : manager (owner)
{
    setComponentID (componentID);
    // The handlers below are set on buttons that this call creates.
    configureChildren();

    mapAcrossButton->onClick = [this]
    {
        if (layer == nullptr)
            return;
        // The snapshot has to precede the change, or undo would return to the state after it.
        // Without a history the mapping still takes place.
        if (auto* history = findUndoHistory (*this))
            history->recordState();
        layer->getSoundListOperations().mapSelectedSoundAcrossKeyboard();
    };
    removeButton->onClick = [this]
    {
        // No snapshot here: askToDeleteSelectedSounds records one once the user has agreed.
        if (layer != nullptr)
            askToDeleteSelectedSounds (manager, *layer);
    };
    selectFromMidiButton->onClick = [this]
    {
        if (layer != nullptr)
            layer->getSoundListOperations().selectFromMidi = selectFromMidiButton->getToggleState();
    };
    // A right press held long enough opens the menu before the release; mouseUp handles the
    // shorter click.
    touchAndHold.onHold = [this] (const juce::MouseEvent& press)
    {
        if (press.mods.isRightButtonDown())
            showSoundPopup (press);
    };

    manager.getGroupManager().listeners.add (this);
}

QFSoundsMappingsEditor::~QFSoundsMappingsEditor()
{
    manager.getGroupManager().listeners.remove (this);
    unbind();
    // The hold callback captures this object, so the timer must not fire during the rest of the
    // teardown.
    touchAndHold.stopTimer();
    soundRectangles.clear();
    // The menu was given a look-and-feel that is a member of this editor, and it has to let go of
    // it before that member is destroyed.
    if (soundMenu != nullptr)
        soundMenu->setLookAndFeel (nullptr);
    // The audio thread reaches the keyboard through its keyboard state while it renders.
    manager.getMidiManager().destroyKeyboardComponent (keyboard);
}

void QFSoundsMappingsEditor::configureChildren()
{
    auto& midiManager = manager.getMidiManager();
    // The MIDI manager makes the keyboard around its own keyboard state and also has to destroy
    // it, which the destructor asks for. The pointer held here must not be deleted directly.
    keyboard = midiManager.makeKeyboardComponent<QFMappingsEditorKeyboard> (midiManager.mappingKeyboardState);
    keyboard->setWantsKeyboardFocus (false);
    addAndMakeVisible (*keyboard);

    zoomBar = std::make_unique<QFScrollAndRangeBar>();
    zoomBar->listeners.add (this);
    zoomBar->excludeEnds = true;
    // Twenty keys, expressed as a share of the highest key number, is the narrowest range set for
    // the bar.
    zoomBar->minimumRange = 20.0f / (float) G::highestKey;
    zoomBar->defaultMin = G::barPositionOfKey (QFLayer::defaultVisibleKeyStart);
    zoomBar->defaultMax = G::barPositionOfKey (QFLayer::defaultVisibleKeyEnd);
    // No layer is bound yet, so even if the bar reported this range, minChanged and maxChanged
    // would ignore it.
    zoomBar->setRange (zoomBar->defaultMin, zoomBar->defaultMax, false);
    addAndMakeVisible (*zoomBar);

    mapAcrossButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    configureRowButton (*mapAcrossButton, "MAP SAMPLE ACROSS KEYBOARD");
    removeButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    configureRowButton (*removeButton, "REMOVE SOUND");
    selectFromMidiButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    configureRowButton (*selectFromMidiButton, "SELECT SOUND FROM MIDI");
    selectFromMidiButton->setClickingTogglesState (true);

    configureRootNoteBox();

    zoomInButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    zoomOutButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    for (auto [button, text] : { std::pair { zoomInButton.get(), "+" }, std::pair { zoomOutButton.get(), "-" } })
    {
        button->setButtonText (text);
        button->drawBackground = false;
        button->textColour = QFColours::text;
        button->textColourOn = QFColours::text;
        // A held zoom button clicks again after 250 ms and then every 50 ms. zoomBy sends nothing
        // once a step leaves the range as it was, so holding on at the limit does no work.
        button->setRepeatSpeed (zoomRepeatStartMs, zoomRepeatIntervalMs);
        addAndMakeVisible (*button);
    }

    lasso.setColour (juce::LassoComponent<QFSoundMappedComponent*>::lassoFillColourId,
                     QFColours::mappingBlue.withAlpha ((juce::uint8) 0x80));
    lasso.setColour (juce::LassoComponent<QFSoundMappedComponent*>::lassoOutlineColourId, QFColours::mappingBlue);
    // Over the rectangles, which come to the front as the lasso selects them.
    lasso.setAlwaysOnTop (true);

    menuLookAndFeel.popupItemTextPercent = (float) menuTextPercent;
    menuLookAndFeel.popupItemWidthFromText = true;
    soundMenu = std::make_unique<juce::PopupMenu>();
    soundMenu->setLookAndFeel (&menuLookAndFeel);

    previewButton = std::make_unique<QFPreviewButton> (juce::Colours::transparentBlack);
    previewButton->setButtonText ("PREVIEW");
    // The toggle state has already flipped when onClick runs, so togglePreview reads the state the
    // user has just chosen.
    previewButton->setClickingTogglesState (true);
    previewButton->setTriggeredOnMouseDown (true);
    previewButton->insetXPercent = previewButton->insetYPercent = 0.0f;
    previewButton->cornerPercent = rowCornerPercent;
    previewButton->fontHeightPercent = rowTextPercent;
    previewButton->fillColour = QFColours::outline;
    previewButton->fillColourOn = QFColours::mappingBlue;
    previewButton->fillColourDown = QFColours::mappingBlue;
    previewButton->textColour = previewText;
    addAndMakeVisible (*previewButton);
}

void QFSoundsMappingsEditor::configureRowButton (QFTextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setTriggeredOnMouseDown (true);
    button.insetXPercent = button.insetYPercent = 0.0f;
    button.cornerPercent = rowCornerPercent;
    button.fontHeightPercent = rowTextPercent;
    button.fillColour = rowFill;
    addAndMakeVisible (button);
}

void QFSoundsMappingsEditor::configureRootNoteBox()
{
    rootNoteBox = std::make_unique<QFBoxSliderWithArrows> (true);
    // The step of 1 keeps the value on whole keys, so the cast to int in the change handler loses
    // nothing.
    rootNoteBox->slider->setRange (0.0, (double) G::highestKey, 1.0);
    rootNoteBox->slider->setColour (juce::Slider::textBoxTextColourId, QFColours::textDimmed);
    rootNoteBox->title = "ROOT NOTE";
    rootNoteBox->drawBackground = true;
    rootNoteBox->backgroundColour = rowFill;
    rootNoteBox->fontHeightPercent = 40.1f;
    rootNoteBox->titleXPercent = 11.8f;
    rootNoteBox->leftArrowXPercent = 57.0f;
    rootNoteBox->rightArrowEndPercent = 97.0f;
    rootNoteBox->sliderWidthPercent = 156.5f;
    rootNoteBox->lookAndFeel.fontHeightPercent = 33.7f;
    rootNoteBox->lookAndFeel.justification = juce::Justification::centred;
    addAndMakeVisible (*rootNoteBox);
}

//==================================================================================================
void QFSoundsMappingsEditor::bind (QFLayer& newLayer)
{
    // Another layer requires a full unbind first, which leaves the old layer's listeners and drops
    // the rectangles that refer to its sounds. Binding the same layer again skips this and simply
    // refreshes.
    if (layer != nullptr && layer != &newLayer)
        unbind();
    layer = &newLayer;
    showRootNoteOfSelection();
    installBoundHandlers();
    layer->listeners.add (this);
    layer->getSoundListOperations().listeners.add (this);
    updateView();
}

void QFSoundsMappingsEditor::unbind()
{
    if (layer == nullptr)
        return;
    // The old layer is still used here, so unbind has to be called before that layer is destroyed.
    // A second call returns above without effect.
    layer->listeners.remove (this);
    layer->getSoundListOperations().listeners.remove (this);
    layer = nullptr;
    lasso.endLasso();
    lassoActive = false;
    // The rectangles refer to the layer's sounds, which may go with it.
    soundRectangles.clear();
}

// The controls outlive a binding, so the handlers check the layer when they run instead of
// capturing it. They can therefore stay installed after unbind, and a later bind just replaces
// them.
void QFSoundsMappingsEditor::installBoundHandlers()
{
    rootNoteBox->slider->onValueChange = [this]
    {
        if (layer == nullptr)
            return;
        layer->getSoundListOperations().setRootNote ((int) rootNoteBox->slider->getValue());
    };
    // One snapshot at the start of the drag covers all the value changes that follow, so a whole
    // drag is undone in one step.
    rootNoteBox->slider->onDragStart = [this]
    {
        if (layer == nullptr)
            return;
        if (auto* history = findUndoHistory (*this))
            history->recordState();
    };
    previewButton->onClick = [this] { togglePreview(); };
    zoomInButton->onClick = [this] { zoomBy (&G::zoomedIn); };
    zoomOutButton->onClick = [this] { zoomBy (&G::zoomedOut); };
}

void QFSoundsMappingsEditor::togglePreview()
{
    if (layer == nullptr)
        return;
    auto& synthesiser = layer->getRenderer().getSynthesiser();
    auto& selection = layer->getSoundListOperations().selection;
    // Turning the button on with a selection plays the first sound in the selection's own order.
    // Turning it off, or turning it on with nothing selected, releases the preview if one is
    // there.
    if (previewButton->getToggleState() && ! selection.empty())
        synthesiser.startPreview (**selection.begin());
    else if (synthesiser.getPreviewSound() != nullptr)
        synthesiser.releasePreview();
}

void QFSoundsMappingsEditor::zoomBy (juce::Range<int> (*step) (juce::Range<int>))
{
    if (layer == nullptr)
        return;
    const juce::Range<int> visible { layer->visibleKeyStart, layer->visibleKeyEnd };
    const auto next = step (visible);
    // At its limit a step can return the range it was given; skipping that case spares the layer's
    // listeners two pointless notifications.
    if (next != visible)
        setVisibleKeys (next);
}

void QFSoundsMappingsEditor::setVisibleKeys (juce::Range<int> keys)
{
    // Each end with its own notification, the lower first, as the zoom bar's range drag does.
    layer->setVisibleKeyStart (keys.getStart());
    // Between the two calls the layer can hold the new start with the old end: on the way from
    // 20-80 to 30-70 it may be 30-80. Code that reacts to the first notification has to accept
    // such a mixed range.
    layer->setVisibleKeyEnd (keys.getEnd());
}

void QFSoundsMappingsEditor::showRootNoteOfSelection()
{
    const auto* first = layer != nullptr ? layer->getSoundListOperations().getFirstSelectedSound() : nullptr;
    // Setting the value silently matters: otherwise onValueChange would pass the shown note to
    // setRootNote merely because the selection changed, and with nothing selected it would pass
    // the default.
    rootNoteBox->slider->setValue (first != nullptr ? first->rootNote.load() : defaultRootNote,
                                   juce::dontSendNotification);
}

//==================================================================================================
void QFSoundsMappingsEditor::updateView()
{
    if (layer == nullptr)
        return;
    const juce::Range<int> visible { layer->visibleKeyStart, layer->visibleKeyEnd };
    // A range the bar cannot show leaves the bar where it is, while the keyboard below still
    // follows the layer, with both ends clamped to existing keys.
    if (G::barCanShow (visible))
        zoomBar->setRange (G::barPositionOfKey (visible.getStart()), G::barPositionOfKey (visible.getEnd()), false);
    const auto low = std::clamp (visible.getStart(), 0, G::highestKey);
    const auto high = std::clamp (visible.getEnd(), 0, G::highestKey);
    if (keyboard->getRangeStart() != low || keyboard->getRangeEnd() != high)
        keyboard->setAvailableRange (low, high);

    // Rectangles under a press are set aside, the rest are destroyed, and the list is built anew
    // in the order of the layer's sounds. A set-aside rectangle whose sound is no longer listed is
    // destroyed when this method returns.
    auto inGesture = takeRectanglesInGesture();
    soundRectangles.clear();
    const auto& selection = layer->getSoundListOperations().selection;
    for (auto& sound : layer->sounds)
    {
        // Sounds on the other round-robin layers get no rectangle, so the lasso and the menu
        // cannot reach them here.
        if (sound->roundRobinLayer.load() != layer->selectedRoundRobinLayer)
            continue;
        auto rectangle = reuseOrMakeRectangle (inGesture, *sound);
        // Selected sounds end up above the others where they overlap. With A selected and B and C
        // not, the order from back to front is C, B, A, because each later toBack goes below the
        // earlier one. The false argument keeps a rectangle from taking the keyboard focus.
        if (selection.count (sound.get()) != 0)
            rectangle->toFront (false);
        else
            rectangle->toBack();
        rectangle->repaint();
        soundRectangles.push_back (std::move (rectangle));
    }
    selectFromMidiButton->setToggleState (layer->getSoundListOperations().selectFromMidi, juce::dontSendNotification);
    // New rectangles have no bounds yet, and the grid's hint depends on whether the list is empty,
    // so the layout has to come after the rebuild.
    resized();
}

std::vector<std::unique_ptr<QFSoundMappedComponent>> QFSoundsMappingsEditor::takeRectanglesInGesture()
{
    // A rectangle under a press outlives the refresh: a drag refreshes the map (its own scrolling
    // among others) from inside the rectangle's handlers, and the mouse keeps talking to it.
    std::vector<std::unique_ptr<QFSoundMappedComponent>> kept;
    // Moving a rectangle out leaves a null entry in soundRectangles. The caller has to clear that
    // list before other code walks it, since the loops elsewhere dereference every entry.
    for (auto& rectangle : soundRectangles)
        if (rectangle->isInGesture())
            kept.push_back (std::move (rectangle));
    return kept;
}

std::unique_ptr<QFSoundMappedComponent>
QFSoundsMappingsEditor::reuseOrMakeRectangle (std::vector<std::unique_ptr<QFSoundMappedComponent>>& inGesture,
                                              QFSamplerSound& sound)
{
    // The match is by the sound's address, not by its content, so a copy with equal settings never
    // takes over another sound's gesture.
    const auto found = std::find_if (inGesture.begin(), inGesture.end(),
                                     [&sound] (const auto& rectangle) { return &rectangle->getSound() == &sound; });
    if (found != inGesture.end())
    {
        // A kept rectangle is already a child and already reports its mouse events here, so it is
        // returned without being added again.
        auto rectangle = std::move (*found);
        inGesture.erase (found);
        return rectangle;
    }
    auto rectangle = std::make_unique<QFSoundMappedComponent> (*layer, sound);
    // The editor listens to its rectangles to offer the menu on a right press. The rectangles
    // handle selection and dragging themselves.
    rectangle->addMouseListener (this, false);
    addAndMakeVisible (*rectangle);
    return rectangle;
}

// Applies the same stacking rule as updateView without creating or destroying rectangles. That
// keeps a rectangle alive when its own press changes the selection, and it leaves the loop in
// findLassoItemsInArea valid if a selection change is reported while it runs.
void QFSoundsMappingsEditor::arrangeRectanglesBySelection()
{
    for (auto& rectangle : soundRectangles)
    {
        if (rectangle->isSoundSelected())
            rectangle->toFront (false);
        else
            rectangle->toBack();
        rectangle->repaint();
    }
}

//==================================================================================================
int QFSoundsMappingsEditor::getKeyAtPosition (float x, float y) const
{
    // Left and top borders belong to a column, right and bottom borders do not. With columns from
    // 10 to 20 and from 20 to 30, x = 20 gives the second one. The columns have the map's height,
    // so a point on the keyboard itself gives -1, as does one outside the map.
    for (const auto& column : keyColumns)
        if (x >= column.area.getX() && y >= column.area.getY() && x < column.area.getRight()
            && y < column.area.getBottom())
            return column.key;
    return -1;
}

int QFSoundsMappingsEditor::getVelocityAtY (int y) const
{
    return G::velocityAtY (y, mapArea);
}

//==================================================================================================
void QFSoundsMappingsEditor::resized()
{
    // Before it has a size there is no key width to give the keyboard.
    if (layer == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    // The order is fixed by what each step reads: the columns need the keyboard's bounds and the
    // map area, the rectangles need the columns, and the grid image needs both the columns and the
    // rectangle list.
    layOutMap();
    layOutKeyColumns();
    for (auto& rectangle : soundRectangles)
        placeSoundRectangle (*rectangle);
    layOutControlRow();
    renderGridImage();
}

void QFSoundsMappingsEditor::layOutMap()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    mapLeft = w * mapLeftPercentW / 100.0f;
    keyboardTop = h * keyboardTopPercentH / 100.0f;
    mapWidth = w * mapWidthPercentW / 100.0f;
    keyboardHeight = h * keyboardHeightPercentH / 100.0f;

    zoomBar->setBounds (juce::roundToInt (mapLeft), juce::roundToInt (h * zoomBarTopPercentH / 100.0f),
                        juce::roundToInt (mapWidth),
                        juce::roundToInt (std::max (h * zoomBarHeightPercentH / 100.0f, 0.0f)));
    zoomOutButton->setBoundsRelative (zoomOutBounds);
    zoomInButton->setBoundsRelative (zoomInBounds);

    // For a height of 600 the keyboard's top is 331.8 + 107.82 = 439.62, set as 440, and its
    // height is 16% of 600, so 96.
    const auto y0 = keyboardTop + h * keyboardOffsetPercentH / 100.0f;
    keyboard->setBounds (juce::roundToInt (mapLeft), juce::roundToInt (y0), juce::roundToInt (mapWidth),
                         juce::roundToInt (std::max (keyboardTop + keyboardHeight - y0, 0.0f)));
    const auto width = G::keyWidth (mapWidth, { layer->visibleKeyStart, layer->visibleKeyEnd });
    if (! juce::approximatelyEqual (width, keyboard->getKeyWidth()))
        keyboard->setKeyWidth (width);

    // The map takes the keyboard's rounded width so that it lines up with the keys. Centring
    // agrees with mapLeft because 8.62 + 82.76 + 8.62 makes 100. For a height of 600 the map runs
    // from about 91 to about 429, above the keyboard at 440.
    const auto kw = keyboard->getWidth();
    const auto g = truncatedPercentOf (getHeight(), mapHeightPercentH);
    const auto top = (getHeight() - g) / 2 - truncatedPercentOf (getHeight(), mapRaisePercentH);
    mapArea = { (getWidth() - kw) / 2, top, kw, std::max (g, 0) };
}

void QFSoundsMappingsEditor::layOutKeyColumns()
{
    keyColumns.clear();
    // Key rectangles are relative to the keyboard; adding its position turns them into editor
    // coordinates. Their x and width are kept, while the vertical extent is replaced by the map's.
    // Columns are stored in ascending key order without gaps, and paintDropPreview counts on that
    // when it steps through them by index.
    const auto offset = keyboard->getPosition().toFloat();
    for (auto key = keyboard->getLowestVisibleKey(); key <= keyboard->getRangeEnd(); ++key)
    {
        const auto r = keyboard->getRectangleForKey (key) + offset;
        keyColumns.push_back ({ key, { r.getX(), (float) mapArea.getY(), r.getWidth(), (float) mapArea.getHeight() } });
    }
}

float QFSoundsMappingsEditor::columnLeft (int key, float fallback) const
{
    // A key outside the shown range is moved to the nearest shown one, so a sound that reaches
    // past the view is cut at its edge. The fallback is used when there is no such column, as
    // before the first layout.
    const auto clamped = std::clamp (key, keyboard->getLowestVisibleKey(), keyboard->getRangeEnd());
    for (const auto& column : keyColumns)
        if (column.key == clamped)
            return column.area.getX();
    return fallback;
}

float QFSoundsMappingsEditor::columnRight (int key, float fallback) const
{
    const auto clamped = std::clamp (key, keyboard->getLowestVisibleKey(), keyboard->getRangeEnd());
    for (const auto& column : keyColumns)
        if (column.key == clamped)
            return column.area.getRight();
    return fallback;
}

void QFSoundsMappingsEditor::placeSoundRectangle (QFSoundMappedComponent& rectangle) const
{
    const auto& sound = rectangle.getSound();
    const auto keys = sound.keyRange.load();
    const auto velocities = sound.velocityRange.load();
    const auto h = (float) mapArea.getHeight();
    const auto bottom = (float) mapArea.getBottom();
    // The velocity axis points up while y points down, hence the subtraction from the bottom. A
    // range ending at the highest velocity reaches the map's top, and one starting at 0 sits on
    // its bottom.
    const auto yTop = juce::roundToInt (bottom - (float) velocities.getEnd() * h / (float) G::highestVelocity);
    const auto yBottom = juce::roundToInt (bottom - (float) velocities.getStart() * h / (float) G::highestVelocity);

    auto left = std::clamp (columnLeft (keys.getStart(), 0.0f), mapLeft, mapLeft + mapWidth);
    // The end of a key range is exclusive, so the last key is end - 1: the range 60 to 61 covers
    // just the column of key 60. An empty range gives a right edge no further than the left one,
    // and the max below turns that into a width of 0.
    auto right = std::clamp (columnRight (keys.getEnd() - 1, mapWidth), mapLeft, mapLeft + mapWidth);
    rectangle.setBounds (juce::roundToInt (std::min (left, right)), std::min (yTop, yBottom),
                         juce::roundToInt (std::max (right - left, 0.0f)), std::max (yBottom - yTop, 0));
    // Clamping moves even a sound beyond the shown keys onto an edge column, so its bounds cannot
    // tell whether it is in view. The key numbers are compared instead.
    rectangle.setVisible (keys.getEnd() >= keyboard->getLowestVisibleKey()
                          && keys.getStart() <= keyboard->getRangeEnd());
}

void QFSoundsMappingsEditor::layOutControlRow()
{
    const auto w = (float) getWidth();
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignContent = juce::FlexBox::AlignContent::stretch;
    row.alignItems = juce::FlexBox::AlignItems::stretch;
    row.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    const auto item = [w] (juce::Component* component, float percent)
    {
        // An item without a component still takes its width, which sets the remove button apart
        // from the others.
        auto flexItem = component != nullptr ? juce::FlexItem (*component) : juce::FlexItem();
        return flexItem.withWidth (w * percent / 100.0f);
    };
    row.items.add (item (previewButton.get(), previewWidthPercent));
    row.items.add (item (mapAcrossButton.get(), mapAcrossWidthPercent));
    row.items.add (item (selectFromMidiButton.get(), fromMidiWidthPercent));
    row.items.add (item (rootNoteBox.get(), rootNoteWidthPercent));
    row.items.add (item (nullptr, spacerWidthPercent));
    row.items.add (item (removeButton.get(), removeWidthPercent));
    row.performLayout (juce::Rectangle<int> (truncatedPercentOf (getWidth(), rowXPercentW),
                                             truncatedPercentOf (getHeight(), rowYPercentH),
                                             truncatedPercentOf (getWidth(), rowWidthPercentW),
                                             truncatedPercentOf (getHeight(), rowHeightPercentH)));
}

// Draws the columns into an image at layout time, so that paint can copy it without walking the
// keys. It dereferences the layer, so it needs one bound; resized, its caller, returns early
// without one.
void QFSoundsMappingsEditor::renderGridImage()
{
    if (getWidth() <= 0 || getHeight() <= 0)
    {
        gridImage = {};
        return;
    }
    gridImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics g (gridImage);
    g.fillAll (QFColours::darkBackground);
    // The clip comes after the fill: the background covers the whole image, while the columns and
    // the hint stay inside the map.
    g.reduceClipRegion (mapArea);
    for (const auto& column : keyColumns)
    {
        if (column.key < layer->visibleKeyStart || column.key > layer->visibleKeyEnd)
            continue;
        g.setColour (isBlackKey (column.key) ? blackKeyColumn : whiteKeyColumn);
        // Leaving out the last pixel row lets the background show as a thin line under the
        // columns.
        g.fillRect (column.area.withHeight (std::max (column.area.getHeight() - 1.0f, 0.0f)));
    }
    // The hint also appears when the layer has sounds but none on the selected round-robin layer,
    // since the list holds just the latter.
    if (soundRectangles.empty())
    {
        g.setColour (QFColours::text);
        g.setFont (QFFonts::getRegularFont ((float) getHeight() * hintFontPercentH / 100.0f, 0.1f));
        const auto hintWidth = truncatedPercentOf (getWidth(), 50.0f);
        g.drawText (dropHint, (getWidth() - hintWidth) / 2, truncatedPercentOf (getHeight(), 41.0f), hintWidth,
                    truncatedPercentOf (getHeight(), 10.0f), juce::Justification::centred, false);
    }
}

//==================================================================================================
void QFSoundsMappingsEditor::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::darkBackground);
    if (gridImage.isValid())
        g.drawImageWithin (gridImage, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);
    // The drop preview is clipped to the map, so a slot cannot spill over the controls or the
    // keyboard.
    g.reduceClipRegion (mapArea);
    if (draggedFileCount != 0)
        paintDropPreview (g);
}

void QFSoundsMappingsEditor::paintDropPreview (juce::Graphics& g) const
{
    // With no column under the mouse the hovered key is -1, which matches no column, and nothing
    // is drawn.
    const auto first = std::find_if (keyColumns.begin(), keyColumns.end(),
                                     [this] (const KeyColumn& column) { return column.key == hoveredColumnKey; });
    if (first == keyColumns.end())
        return;
    const auto h = (float) getHeight();
    const auto corner = h * previewCornerPercentH / 100.0f;
    // A step of 0 stacks all files in the hovered column, where previewSlot gives each its part.
    // Otherwise each file goes one column further right: three files from index 10 use 10, 11 and
    // 12. The preview ends at the last shown column, whereas importSamples stops according to
    // isImportKey.
    const auto spread = G::importStep (dropBand) != 0;
    const auto firstIndex = (size_t) std::distance (keyColumns.begin(), first);
    for (int j = 0; j < (int) draggedFileCount; ++j)
    {
        const auto columnIndex = spread ? firstIndex + (size_t) j : firstIndex;
        if (columnIndex >= keyColumns.size())
            break;
        auto slot = G::previewSlot (dropBand, j, draggedFileCount, keyColumns[columnIndex].area);
        slot.setHeight (std::max (slot.getHeight() - h * previewShrinkPercentH / 100.0f, 0.0f));
        g.setColour (QFColours::mappingBlue);
        g.fillRoundedRectangle (slot, corner);
        g.setColour (QFColours::text.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (slot, corner, 0.5f);
    }
}

void QFSoundsMappingsEditor::QFPreviewButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    paintBackground (*this, g, down);

    const auto on = getToggleState();
    g.setFont (QFFonts::getMediumFont (fontHeightPercent * h / 100.0f, 0.1f));
    g.setColour (on ? QFColours::text : previewText);
    const auto t = (int) (w * 0.02f);
    g.drawFittedText (getButtonText(), t, 0, std::max (getWidth() - 2 * t, 0), getHeight(), justification, 1);

    // The icon's width shrinks as the button gets taller in proportion: 120 by 20 gives 36 - 15.2
    // = 20.8, while 50 by 20 would give -0.2 and is held at 0.
    juce::Rectangle<float> icon { 0.63f * w + 0.38f * h, 0.367f * h, std::max (0.3f * w - 0.76f * h, 0.0f),
                                  std::max (0.24f * h, 0.0f) };
    QFImages::getDrawable (on ? "preview_stop" : "preview_sound_play")
        ->drawWithin (g, icon, juce::RectanglePlacement::centred, 1.0f);
}

//==================================================================================================
bool QFSoundsMappingsEditor::isSoundRectangle (const juce::Component* component) const
{
    // The pointer is compared and never dereferenced, so it may belong to a component that has
    // already been destroyed.
    return std::any_of (soundRectangles.begin(), soundRectangles.end(),
                        [component] (const auto& rectangle) { return rectangle.get() == component; });
}

// Receives presses on the editor itself and on its rectangles. A right press starts the hold timer
// for both. A left press starts the lasso just on the editor's own surface, because a rectangle
// uses it to select and drag.
void QFSoundsMappingsEditor::mouseDown (const juce::MouseEvent& event)
{
    if (layer == nullptr)
        return;
    if (event.mods.isRightButtonDown())
    {
        touchAndHold.start (event);
        return;
    }
    if (event.mods.isLeftButtonDown() && event.eventComponent == this)
        startLasso (event);
}

void QFSoundsMappingsEditor::startLasso (const juce::MouseEvent& event)
{
    // Clearing first makes a new lasso replace the old selection, and a plain click on the empty
    // map deselects everything.
    layer->getSoundListOperations().clearSelection();
    // JUCE needs the lasso to have a parent before beginLasso. It is added hidden and shows once
    // it is dragged.
    addChildComponent (lasso);
    lasso.beginLasso (event, this);
    lassoActive = true;
}

void QFSoundsMappingsEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        // A right press that wanders on a rectangle no longer counts as a hold. The rounded
        // distance must exceed 8: 8.4 pixels becomes 8 and keeps the timer, 8.6 becomes 9 and
        // stops it. On the empty map the timer keeps running.
        if (touchAndHold.isTimerRunning() && isSoundRectangle (event.eventComponent)
            && juce::roundToInt (event.getDistanceFromDragStart()) > rightDragTolerance)
            touchAndHold.stopTimer();
        return;
    }
    if (lassoActive && layer != nullptr)
        lasso.dragLasso (event.getEventRelativeTo (this));
}

void QFSoundsMappingsEditor::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        // Opens the menu for a short right click. If the hold has already opened it, menuShowing
        // prevents a second one; a press that was dragged opens nothing on release.
        if (! event.mouseWasDraggedSinceMouseDown() && ! menuShowing && layer != nullptr)
            showSoundPopup (event);
        touchAndHold.stopTimer();
        return;
    }
    if (lassoActive)
    {
        lasso.endLasso();
        removeChildComponent (&lasso);
        lassoActive = false;
    }
}

// The result array is left empty on purpose: the selection lives in the layer's operations, not in
// the lasso's own set, so sounds are added there directly. The area is in the editor's
// coordinates, as are the rectangles' bounds.
void QFSoundsMappingsEditor::findLassoItemsInArea (juce::Array<QFSoundMappedComponent*>&,
                                                   const juce::Rectangle<int>& area)
{
    if (layer == nullptr || area.isEmpty())
        return;
    auto& operations = layer->getSoundListOperations();
    for (auto& rectangle : soundRectangles)
    {
        const auto bounds = rectangle->getBounds();
        // The lasso only adds: a sound it touched once stays selected.
        if (! bounds.isEmpty() && bounds.intersects (area) && operations.addToSelection (&rectangle->getSound()))
            rectangle->repaint();
    }
}

//==================================================================================================
bool QFSoundsMappingsEditor::prepareSoundMenu (const juce::MouseEvent& event)
{
    // A held press may outlive the rectangle it started on (a rebuild in between): only a component
    // that is still ours is asked anything.
    const auto* source = event.eventComponent;
    const auto onSound = isSoundRectangle (source);
    if (source != this && ! onSound)
        return false;
    const auto position = event.getEventRelativeTo (this).getPosition();
    // The key is stored now because the import it may serve starts much later, after the menu and
    // the file dialog have been answered.
    dropTargetKey = getKeyAtPosition ((float) position.x, (float) position.y);

    soundMenu->clear();
    if (onSound)
    {
        soundMenu->addItem (duplicateItem, "DUPLICATE");
        soundMenu->addItem (removeItem, "REMOVE");
    }
    else
    {
        soundMenu->addItem (importSamplesItem, "IMPORT SAMPLES...");
    }
    return true;
}

void QFSoundsMappingsEditor::showSoundPopup (const juce::MouseEvent& event)
{
    if (! prepareSoundMenu (event))
        return;
    // Set before the menu opens, so that the release of the same press finds it and does not open
    // another.
    menuShowing = true;
    juce::Component::SafePointer<QFSoundsMappingsEditor> self (this);
    soundMenu->showMenuAsync (juce::PopupMenu::Options().withParentComponent (this).withTargetScreenArea (
                                  { event.getScreenX(), event.getScreenY(), 1, 1 }),
                              [self] (int result)
                              {
                                  if (self != nullptr)
                                      self->handleSoundMenuResult (result);
                              });
}

void QFSoundsMappingsEditor::handleSoundMenuResult (int result)
{
    // The flag is cleared before the early return, since a menu closed without a choice also
    // reports back, with 0. If it stayed set, no later right click would open the menu.
    menuShowing = false;
    if (layer == nullptr)
        return;
    if (result == importSamplesItem)
        openImportDialog();
    else if (result == duplicateItem)
        duplicateSelectedSounds (manager, *layer);
    else if (result == removeItem)
        askToDeleteSelectedSounds (manager, *layer);
}

//==================================================================================================
juce::String QFSoundsMappingsEditor::deleteQuestionText (const QFLayer& layer)
{
    // The accessor is not available on a const layer, hence the cast; the selection is just read.
    // Each sound gives one line, which is blank for a sound without a sample.
    auto& operations = const_cast<QFLayer&> (layer).getSoundListOperations();
    juce::String text;
    for (const auto* sound : operations.selection)
        text << QFSoundMappedComponent::displayedName (*sound) << "\n";
    return text;
}

void QFSoundsMappingsEditor::askToDeleteSelectedSounds (QFManager& manager, const QFLayer& layer)
{
    // The index is captured instead of the layer, and the answer looks up the live layer at that
    // index. What gets removed is the selection that layer has at the time of the answer.
    const auto layerIndex = layer.getIndex();
    // The popup belongs to the manager, so the manager outlives the answer; the layer may not.
    manager.getPopupController().addPopupMessage (QFPopupType::confirmDeleteSounds, deleteQuestionText (layer),
                                                  [&manager, layerIndex] (int result)
                                                  {
                                                      if (result != QFPopupController::resultYes)
                                                          return;
                                                      // Recorded after the confirmation, so declining
                                                      // leaves the history untouched.
                                                      manager.getUndoHistory().recordState();
                                                      auto& live =
                                                          manager.getModel().getLiveState().getLayer (layerIndex);
                                                      live.getSoundListOperations().removeSelectedSounds();
                                                  });
}

bool QFSoundsMappingsEditor::duplicateSelectedSounds (QFManager& manager, QFLayer& layer)
{
    auto& operations = layer.getSoundListOperations();
    if (operations.selection.empty())
        return false;

    // All descriptions are collected before the first sound is added, so the loop over the
    // selection is finished before the layer starts to change. The two vectors run in parallel:
    // modes[i] belongs to copies[i].
    std::vector<QFSoundDescription> copies;
    std::vector<int> modes;
    for (const auto* sound : operations.selection)
    {
        copies.push_back (descriptionOf (*sound));
        modes.push_back (sound->sampleRoundRobinMode.load());
    }

    manager.getUndoHistory().recordState();
    std::vector<QFSamplerSound*> added;
    for (size_t i = 0; i < copies.size(); ++i)
    {
        // The growth of the list shows whether addSound produced a sound; one that did not is left
        // out of the new selection. The copies go to the round-robin layer now selected.
        const auto before = layer.sounds.size();
        layer.addSound (copies[i], modes[i], layer.selectedRoundRobinLayer, true);
        if (layer.sounds.size() > before)
            added.push_back (layer.sounds.back().get());
    }
    // The list change is announced before the selection moves, so the map already has rectangles
    // for the copies when they become selected.
    layer.listeners.call (&QFLayer::Listener::soundListChanged);
    operations.clearSelection();
    for (auto* sound : added)
        operations.addToSelection (sound);
    return true;
}

//==================================================================================================
void QFSoundsMappingsEditor::openImportDialog()
{
    // The chooser is a member because it has to stay alive while its dialog is open, well after
    // this method has returned.
    importDialog = std::make_unique<juce::FileChooser> ("PLEASE SELECT SOUNDS...",
                                                        juce::File (manager.getEditorState().getLastFolder()),
                                                        manager.getFormatManager().getWildcardForAllFormats());
    juce::Component::SafePointer<QFSoundsMappingsEditor> self (this);
    importDialog->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::canSelectMultipleItems,
                               [self] (const juce::FileChooser& chooser)
                               {
                                   if (self != nullptr)
                                       self->importChosenFiles (chooser);
                               });
}

void QFSoundsMappingsEditor::importChosenFiles (const juce::FileChooser& chooser)
{
    importFiles.clear();
    // Results that are not file URLs are skipped, since the import works on files that exist on
    // disk.
    for (const auto& url : chooser.getURLResults())
        if (url.getScheme() == "file")
            importFiles.add (
                qfl::File (url, url.isLocalFile() ? url.getLocalFile().getFullPathName() : juce::String()));
    // A dialog has no drop position to derive a band from, so a fixed one is used. The key comes
    // from the right click that opened the menu.
    dropBand = 1;
    importSamples();
}

void QFSoundsMappingsEditor::importSamples()
{
    if (layer == nullptr || importFiles.isEmpty())
        return;
    const auto numFiles = importFiles.size();
    nextImportKey = dropTargetKey;
    const auto step = G::importStep (dropBand);
    // Reversing the list before the loop lets the same stepping below serve both orders.
    if (G::importReversed (dropBand))
        std::reverse (importFiles.begin(), importFiles.end());

    juce::StringArray unopened;
    const auto soundsBefore = layer->sounds.size();
    for (int i = 0; i < numFiles; ++i)
    {
        const auto& file = importFiles.getReference (i).getFile();
        // A file that is skipped here does not advance the key, yet it uses up its index. With a
        // step of 1 from key 60 and the second of three files missing, the first and third get
        // keys 60 and 61 but are placed with indices 0 and 2.
        if (importFiles.getReference (i).isEmpty() || file.isDirectory() || ! file.exists())
            continue;
        // Once the key runs past what can be imported, the remaining files are dropped without
        // being listed as unopened.
        if (! G::isImportKey (nextImportKey))
            break;

        manager.getEditorState().setLastFolder (file.getParentDirectory().getFullPathName());
        const auto place = G::placeFile (nextImportKey, step, i, numFiles);
        QFSoundDescription description;
        description.files.push_back ({ importFiles.getReference (i), 0 });
        description.rootNote = place.rootNote;
        description.lowKey = place.rootNote;
        description.keyRange = place.keys;
        description.velocityRange = place.velocities;

        const auto before = layer->sounds.size();
        layer->addSound (description, 0, layer->selectedRoundRobinLayer, true);
        // A sound list that did not grow means the file gave no sound, so its name is collected
        // for the popup. Unlike a skipped file, it still advances the key and leaves its place
        // empty.
        if (layer->sounds.size() == before)
            unopened.add (file.getFileName());
        nextImportKey += step;
    }
    // Told once for the whole import: every listener rebuilds its view of the whole list.
    if (layer->sounds.size() != soundsBefore)
        layer->listeners.call (&QFLayer::Listener::soundListChanged);
    reportUnopenedFiles (unopened);
}

void QFSoundsMappingsEditor::reportUnopenedFiles (const juce::StringArray& names) const
{
    if (! names.isEmpty())
        manager.getPopupController().addPopupMessage (QFPopupType::missingSamples, names.joinIntoString ("\n"));
}

//==================================================================================================
bool QFSoundsMappingsEditor::isAudioFileName (const juce::File& file) const
{
    const auto extension = file.getFileExtension();
    // A name without an extension passes here, as there is nothing to compare. filesOfDrag asks
    // for an extension separately, so such files inside a dropped folder are left out.
    if (extension.isEmpty())
        return true;
    // The wildcard list is split at semicolons and compared without regard to case: if it contains
    // "*.wav", a file called "Kick.WAV" matches.
    auto patterns = juce::StringArray::fromTokens (manager.getFormatManager().getWildcardForAllFormats(), ";", "");
    return std::any_of (patterns.begin(), patterns.end(),
                        [&extension] (const juce::String& pattern)
                        { return pattern.trim().equalsIgnoreCase ("*" + extension); });
}

juce::Array<qfl::File> QFSoundsMappingsEditor::filesOfDrag (const juce::StringArray& paths) const
{
    juce::Array<qfl::File> files;
    // A single folder stands for the audio files directly inside it, sorted so that their order on
    // the keys is predictable; subfolders are not searched. The test for an absolute path comes
    // first because juce::File expects one. Other drags keep their paths in the given order,
    // without a filter.
    if (paths.size() == 1 && juce::File::isAbsolutePath (paths[0]) && juce::File (paths[0]).isDirectory())
    {
        auto children = juce::File (paths[0]).findChildFiles (juce::File::findFiles, false);
        children.sort();
        for (const auto& child : children)
            if (child.getFileExtension().isNotEmpty() && isAudioFileName (child))
                files.add (qfl::File (child.getFullPathName()));
        return files;
    }
    for (const auto& path : paths)
        files.add (qfl::File (path));
    return files;
}

bool QFSoundsMappingsEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (layer == nullptr || files.isEmpty() || ! juce::File::isAbsolutePath (files[0]))
        return false;
    const juce::File first (files[0]);
    // A folder is taken alone, and only when it holds audio files to import.
    if (first.isDirectory())
        return files.size() == 1 && ! filesOfDrag (files).isEmpty();
    // Just the first file decides whether a drag of several is accepted. The others are sorted out
    // during the import.
    return isAudioFileName (first);
}

void QFSoundsMappingsEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    draggedFileCount = (juce::uint8) std::min (filesOfDrag (files).size(), maxDraggedFileCount);
    resized();
    repaint();
}

void QFSoundsMappingsEditor::fileDragMove (const juce::StringArray&, int x, int y)
{
    // The band is remembered for the drop: filesDropped works out the key again from its own
    // position but uses the band from the latest move.
    dropBand = G::dropBandAt (x, y, getWidth(), getHeight());
    hoveredColumnKey = getKeyAtPosition ((float) x, (float) y);
    repaint();
}

void QFSoundsMappingsEditor::fileDragExit (const juce::StringArray&)
{
    hoveredColumnKey = -1;
    draggedFileCount = 0;
    repaint();
}

void QFSoundsMappingsEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (draggedFileCount == 0)
        return;
    // All of the import's input has to be in place before importSamples, which reads the key, the
    // files and the band from members.
    dropTargetKey = getKeyAtPosition ((float) x, (float) y);
    importFiles = filesOfDrag (files);
    importSamples();
    // A completed drop ends the drag here, with the same reset that fileDragExit does for one that
    // leaves the editor.
    draggedFileCount = 0;
    hoveredColumnKey = -1;
    repaint();
}

//==================================================================================================
void QFSoundsMappingsEditor::layerChanged()
{
    updateView();
    repaint();
}

void QFSoundsMappingsEditor::soundListChanged()
{
    updateView();
    repaint();
}

void QFSoundsMappingsEditor::selectionChanged()
{
    // No rebuild here: the selection affects stacking and outline, not which sounds have
    // rectangles, so the existing ones stay valid during a press.
    arrangeRectanglesBySelection();
    showRootNoteOfSelection();
    repaint();
}

void QFSoundsMappingsEditor::soundsChanged()
{
    updateView();
    repaint();
}

void QFSoundsMappingsEditor::mappingChanged()
{
    // Changed key or velocity ranges move the rectangles without adding or removing one, so a new
    // layout is enough.
    resized();
}

void QFSoundsMappingsEditor::groupChanged (const juce::String&)
{
    updateView();
}

void QFSoundsMappingsEditor::minChanged (QFScrollAndRangeBar* bar, float x)
{
    // The bar writes the key into the layer and does not touch the map directly. The pointer check
    // ignores other bars, and the layer check covers the time when nothing is bound.
    if (bar == zoomBar.get() && layer != nullptr)
        layer->setVisibleKeyStart (G::keyOfBarPosition (x));
}

void QFSoundsMappingsEditor::maxChanged (QFScrollAndRangeBar* bar, float x)
{
    if (bar == zoomBar.get() && layer != nullptr)
        layer->setVisibleKeyEnd (G::keyOfBarPosition (x));
}

void QFSoundsMappingsEditor::rangeChanged (QFScrollAndRangeBar* bar, float low, float high)
{
    // The lower end goes first, in the same order as in setVisibleKeys, so zooming by button and
    // by bar pass through the same kind of intermediate range.
    minChanged (bar, low);
    maxChanged (bar, high);
}
