/*
 * Connects the editor's top-level controls to the program's state: overlay toggles, undo and redo,
 * master volume with its meter, and a tempo slider in the standalone application. Clicks on the
 * toggles go to the editor state, whose extraPanelChanged callback then sets how both buttons
 * look. The volume slider writes to the bound QFState and is refreshed by masterVolumeChanged. The
 * editor state is followed for the panel's whole life, the QFState just between bind and unbind.
 */
#include "panels/QFMainPanel.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFProcessIdentity.h"
#include "core/QFTargetVocabulary.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModel.h"
#include "processor/QFManager.h"
#include "session/QFPlayhead.h"

namespace
{
constexpr int historyImageInset = 40;
constexpr float historyNormalAlpha = 0.3f;
constexpr float historyActiveAlpha = 1.0f;

// Reading and writing the volume both go through this reference, so they act on the same
// parameter.
auto& masterVolumeParameter (QFState& state)
{
    return state.getMasterEffects().getVolumePanState().volume;
}
} // namespace

QFMainPanel::QFMainPanel (QFManager& owner) : manager (&owner)
{
    infoButton = makeToggle ("PLINKMOOR_ICON", 0);
    settingsButton = makeToggle ("settings_on", 35);
    settingsButton->setAlpha (settingsOffAlpha);
    settingsButton->setToggleState (manager->getEditorState().getExtraPanel() == QFExtraPanel::settings,
                                    juce::dontSendNotification);
    buildVolumeSlider();
    // Key presses are compared with their modifiers, so Ctrl+Shift+Z triggers redo without also
    // matching undo.
    undoButton = makeHistoryButton ("undo_on", juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    redoButton = makeHistoryButton (
        "redo_on", juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    masterMeter = std::make_unique<QFMeterMaster> (&manager->getModel());
    // In other processes tempoSlider stays null, which is why later uses of it are checked.
    if (QFProcessIdentity::isStandaloneApplication())
        buildTempoSlider();

    // The order of this list is also the stacking order: the meter comes after the volume slider
    // and lies above it where their bounds overlap.
    for (auto* child : std::initializer_list<juce::Component*> {
             infoButton.get(), settingsButton.get(), masterVolumeSlider.get(), undoButton.get(), redoButton.get(),
             masterMeter.get(), tempoSlider.get() })
        if (child != nullptr)
            addAndMakeVisible (*child);

    installButtonHandlers();
    installVolumeHandlers();
    // The panel lets clicks on its empty areas through to what lies beneath, while its child
    // controls still receive theirs.
    setInterceptsMouseClicks (false, true);
    manager->getEditorState().addListener (this);
}

// The manager has to outlive this panel, since its editor state is used here to remove the
// listener.
QFMainPanel::~QFMainPanel()
{
    masterVolumeSlider->onValueChange = nullptr;
    masterVolumeSlider->onDragStart = nullptr;
    if (state != nullptr)
        state->listeners.remove (this);
    state = nullptr;
    manager->getEditorState().removeListener (this);
    // A slider keeps a plain pointer to its look-and-feel, so it has to let go before that object
    // is destroyed.
    if (tempoSlider != nullptr)
        tempoSlider->setLookAndFeel (nullptr);
    masterVolumeSlider->setLookAndFeel (nullptr);
}

//==================================================================================================
// Construction

std::unique_ptr<QFDrawableButton> QFMainPanel::makeToggle (const char* image, int insetPercent)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->drawBackground = false;
    auto* drawable = QFImages::getDrawable (image);
    // The same drawable serves as the off and the on picture, so the picture does not tell the
    // states apart; for the settings button extraPanelChanged does so with the alpha.
    button->setImages (drawable, nullptr, nullptr, nullptr, drawable);
    button->imageInsetPercent = insetPercent;
    // The button flips its state before onClick runs, and toggleOverlay relies on reading the new
    // state.
    button->setClickingTogglesState (true);
    return button;
}

std::unique_ptr<QFDrawableButtonWithAlpha> QFMainPanel::makeHistoryButton (const char* image,
                                                                           const juce::KeyPress& shortcut)
{
    auto button = std::make_unique<QFDrawableButtonWithAlpha> (QFImages::getDrawable (image));
    button->addShortcut (shortcut);
    button->imageInsetPercent = historyImageInset;
    button->normalAlpha = historyNormalAlpha;
    button->activeAlpha = historyActiveAlpha;
    return button;
}

void QFMainPanel::buildVolumeSlider()
{
    masterVolumeSlider = std::make_unique<QFSlider> (juce::String(), false);
    masterVolumeSlider->setRange (0.0, 1.0, volumeInterval);
    masterVolumeSlider->setDoubleClickReturnValue (true, volumeDoubleClickValue);
    masterVolumeSlider->setComponentID (QFTargetVocabulary::modulationTargetLabels.volumeMaster);
    masterVolumeSlider->setColour (juce::Slider::thumbColourId, QFColours::text);
    masterVolumeSlider->setLookAndFeel (&volumeLookAndFeel);
}

void QFMainPanel::buildTempoSlider()
{
    tempoSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    // A press does not make the value jump to the mouse; the tempo changes relative to where the
    // drag began.
    tempoSlider->setSliderSnapsToMousePosition (false);
    tempoSlider->setRange (minimumTempo, maximumTempo, 1.0);
    tempoLookAndFeel.fontHeightPercent = tempoFontPercent;
    tempoSlider->setLookAndFeel (&tempoLookAndFeel);
    // Shown silently and before the handler exists, so a tempo that the slider limits or rounds to
    // its step of 1 is not written back to the playhead.
    tempoSlider->setValue (manager->getPlayhead().tempo, juce::dontSendNotification);
    tempoSlider->onValueChange = [this] { manager->getPlayhead().setTempo (tempoSlider->getValue()); };
}

void QFMainPanel::installButtonHandlers()
{
    infoButton->onClick = [this] { toggleOverlay (*infoButton, QFExtraPanel::info); };
    settingsButton->onClick = [this] { toggleOverlay (*settingsButton, QFExtraPanel::settings); };
    connectUndoRedo (*this, *undoButton, *redoButton);
}

void QFMainPanel::installVolumeHandlers()
{
    // Installed once and acting on the bound state, so a rebind never replaces a handler while it runs.
    masterVolumeSlider->onValueChange = [this] { setMasterVolume (masterVolumeSlider->getValue()); };
    // The undo step is recorded as the drag begins, before the value moves, so one drag becomes
    // one step however many values it passes through.
    masterVolumeSlider->onDragStart = [this]
    {
        if (state != nullptr)
            recordUndoStep (*this);
    };
    // Listeners are told once, at the end of the drag. This panel is among them, so its slider is
    // set again from the stored value.
    masterVolumeSlider->onDragEnd = [this]
    {
        if (state != nullptr)
            state->listeners.call (&QFState::Listener::masterVolumeChanged);
    };
}

// Called after the click has flipped the button. With settings open, a click on info turns that
// button on and switches straight to info; a second click turns it off and closes the overlay. A
// button that was out of step, turning on while its overlay is already open, closes it as well.
void QFMainPanel::toggleOverlay (const juce::Button& button, QFExtraPanel overlay)
{
    auto& editorState = manager->getEditorState();
    const bool open = button.getToggleState() && editorState.getExtraPanel() != overlay;
    editorState.setExtraPanel (open ? overlay : QFExtraPanel::none);
}

//==================================================================================================
// Binding

double QFMainPanel::masterVolumeOf (QFState& boundState)
{
    const auto& volume = masterVolumeParameter (boundState);
    const double lo = volume.getMin();
    const double hi = volume.getMax();
    // The stored value is a share of the parameter's range: for a range of 0 to 2, a stored 0.25
    // reads as 0.5. setMasterVolume does the reverse.
    return lo + (double) volume.getStoredValue() * (hi - lo);
}

void QFMainPanel::bind (QFState& newState)
{
    state = &newState;
    state->listeners.add (this);
    // The listener reports later changes only, so the slider is set to the current volume here.
    showMasterVolume();
}

void QFMainPanel::unbind()
{
    if (state != nullptr)
        state->listeners.remove (this);
    state = nullptr;
}

void QFMainPanel::setMasterVolume (double sliderValue)
{
    if (state == nullptr)
        return;
    auto& volume = masterVolumeParameter (*state);
    const double lo = volume.getMin();
    const double hi = volume.getMax();
    // An empty range would divide by zero, so the parameter is then left as it is. For a range of
    // 0 to 2, a slider value of 0.5 is stored as 0.25.
    if (hi > lo)
        volume.setStoredValue ((float) ((sliderValue - lo) / (hi - lo)));
}

void QFMainPanel::showMasterVolume()
{
    // Without the silent set, onValueChange would write the value just read back into the
    // parameter.
    if (state != nullptr)
        masterVolumeSlider->setValue (masterVolumeOf (*state), juce::dontSendNotification);
}

void QFMainPanel::masterVolumeChanged()
{
    showMasterVolume();
}

// Both buttons are set from the one panel value, so opening one overlay releases the other's
// button, and none releases both.
void QFMainPanel::extraPanelChanged (QFExtraPanel panel)
{
    infoButton->setToggleState (panel == QFExtraPanel::info, juce::dontSendNotification);
    settingsButton->setToggleState (panel == QFExtraPanel::settings, juce::dontSendNotification);
    // The alpha follows the toggle state, so it is set after it.
    settingsButton->setAlpha (settingsButton->getToggleState() ? 1.0f : settingsOffAlpha);
}

//==================================================================================================
void QFMainPanel::resized()
{
    settingsButton->setBoundsRelative (0.018f, 0.023f, 0.037f, 0.099f);
    undoButton->setBoundsRelative (0.0539252f, 0.023f, 0.037f, 0.099f);
    redoButton->setBoundsRelative (0.0875696f, 0.023f, 0.037f, 0.099f);
    masterMeter->setBoundsRelative (0.85300004f, 0.0651f, 0.1165f, 0.0324f);
    masterVolumeSlider->setBoundsRelative (0.85767305f, 0.071641594f, 0.113690004f, 0.082867295f);
    if (tempoSlider != nullptr)
        tempoSlider->setBoundsRelative (0.8f, 0.06f, 0.05f, 0.04f);

    const int width = getWidth();
    const int height = getHeight();
    const int iconWidth = (int) ((float) width * iconWidthPercent / 100.0f);
    // Centred with whole pixels: a width of 1001 and an icon 100 wide give x = 450, and the odd
    // pixel falls to the right.
    infoButton->setBounds ((width - iconWidth) / 2, (int) (iconTopPercent * (float) height / 100.0f), iconWidth,
                           (int) (iconHeightPercent * (float) height / 100.0f));
}
