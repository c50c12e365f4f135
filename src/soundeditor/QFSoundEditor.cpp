/*
 * Shows the selected sound of one bound layer in a panel of controls and sends the user's edits
 * back to the layer. Model to screen goes through updateView, which the layer, sound list and
 * panel callbacks call; it sets the controls without notification, so showing a value does not
 * count as an edit. Screen to model goes through the handlers that userChanges installs, which
 * mostly call the layer's sound list operations. bind attaches the editor to a layer, and unbind
 * must run before that layer is destroyed. Value edits are ignored while no layer is bound.
 */
#include "soundeditor/QFSoundEditor.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/qfl/Animator.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFilePool.h"
#include "library/QFGroupArchive.h"
#include "processor/QFManager.h"
#include "session/QFPopupController.h"

namespace
{
const juce::Colour panelColour { 0xff1c1d24 };
const juce::Colour syncFillOn { 0xff51343f };
const juce::Colour syncTextOn { 0xffff6e81 };
constexpr float cornerPercent = 17.78f;
constexpr int maxLayerButtons = 8;
constexpr const char* loopOffText = "LOOP OFF";
constexpr const char* loopOnText = "LOOP ON";

// Runs channel over red, green and blue and leaves alpha alone. The result is cut to eight bits,
// so channel must stay within 0 to 255.
juce::Colour scaledChannels (juce::Colour colour, std::function<int (int)> channel)
{
    return juce::Colour ((juce::uint8) channel (colour.getRed()), (juce::uint8) channel (colour.getGreen()),
                         (juce::uint8) channel (colour.getBlue()), colour.getAlpha());
}

/** The outline colour darkened to 5/7: the layer buttons' fill. */
juce::Colour layerButtonFill()
{
    // Multiplies before dividing, because 5 / 7 alone is 0 in integers: 70 becomes 350 / 7 = 50.
    return scaledChannels (QFColours::outline, [] (int v) { return v * 5 / 7; });
}

void setEnabledWithAlpha (juce::Component& component, bool enabled)
{
    component.setEnabled (enabled);
    component.setAlpha (enabled ? 1.0f : 0.33f);
}

// Lets two neighbouring buttons read as one: the left one rounds only its left corners, the right
// one only its right corners.
void roundCorners (QFButton& button, bool left, bool right)
{
    button.roundTopLeft = button.roundBottomLeft = left;
    button.roundTopRight = button.roundBottomRight = right;
}

// Item ids start at 1 because a combo box uses 0 for no selection. The layer and the sound store
// the item's index, 0 to 2, so reordering these lines would change what a stored mode means.
void addModeItems (juce::ComboBox& box)
{
    box.addItem ("SEQUENTIAL", 1);
    box.addItem ("RANDOM NON-REP", 2);
    box.addItem ("RANDOM", 3);
}

// A rate of 0 counts as too long, and it is tested before the division. For example, 441000
// samples at 44100 Hz last 10 seconds. The entry must have a handle.
bool lastsAtMost (const QFSampleEntry& entry, double seconds)
{
    const auto rate = entry.handle->getSampleRate();
    return rate > 0.0 && (double) entry.handle->getLengthInSamples() / rate <= seconds;
}
} // namespace

// The controls get their ranges and items before userChanges attaches the handlers, so no edit
// handler exists while they are being built.
QFSoundEditor::QFSoundEditor (QFManager& owner)
    : manager (owner), waveform (owner), animator (qfl::Animator::getSharedInstance())
{
    setOpaque (true);
    buildControls();
    userChanges();
    updateView();
    manager.getEditorState().addListener (this);
}

// Stops listening before the members go. unbind still calls into the layer, so a bound layer must
// be alive here; an owner that destroys the layer earlier has to unbind first.
QFSoundEditor::~QFSoundEditor()
{
    manager.getEditorState().removeListener (this);
    unbind();
    fileChooser.reset();
    sampleButtons.clear();
    roundRobinButtons.clear();
}

//==================================================================================================
void QFSoundEditor::styleToggle (QFTextButton& button, const juce::String& text, juce::Colour fillOn,
                                 juce::Colour textOn)
{
    button.setButtonText (text);
    // The button flips its own state before onClick runs, which is why onButtonEdit can read the
    // new state from it.
    button.setClickingTogglesState (true);
    button.insetXPercent = button.insetYPercent = 0.0f;
    button.cornerPercent = cornerPercent;
    button.fontHeightPercent = 39.0f;
    button.fillColour = panelColour;
    button.fillColourOn = fillOn;
    button.textColourOn = textOn;
    addAndMakeVisible (button);
}

void QFSoundEditor::styleValueBox (QFBoxSliderWithTitle& box, double low, double high, double step,
                                   const juce::String& suffix)
{
    box.slider.setRange (low, high, step);
    box.slider.setTextValueSuffix (suffix);
    addAndMakeVisible (box);
}

void QFSoundEditor::buildControls()
{
    roundRobinComboLook.backgroundColour = panelColour;
    roundRobinComboLook.cornerPercent = cornerPercent;
    roundRobinComboLook.arrowXPercent = 85.0f;
    speedComboLook.backgroundColour = panelColour;
    speedComboLook.cornerPercent = cornerPercent;
    speedComboLook.arrowXPercent = 65.0f;
    speedComboLook.textXPercent = -5.0f;

    addAndMakeVisible (waveform);
    addAndMakeVisible (zoomBar);
    zoomBar.listeners.add (this);

    styleToggle (loopButton, loopOffText, QFColours::accentDark, QFColours::accent);
    roundCorners (loopButton, true, false);
    styleToggle (pingPongButton, "PING-PONG", QFColours::accentDark, QFColours::accent);
    roundCorners (pingPongButton, false, true);
    styleToggle (reverseButton, "REVERSE", QFColours::accentDark, QFColours::accent);
    // The text colour for the on state is passed back to itself to keep its default. Both fills
    // are the panel colour, so the on state shows in the text alone.
    styleToggle (applyToGroupButton, "APPLY SETTINGS TO GROUP", panelColour, applyToGroupButton.textColourOn);
    applyToGroupButton.fillColourDown = panelColour;
    applyToGroupButton.fontHeightPercent = 35.0f;
    roundCorners (applyToGroupButton, true, false);

    groupIcon.setImages (QFImages::getDrawable ("reset_mod_off"), nullptr, QFImages::getDrawable ("reset_mod_on"));
    groupIcon.insetXPercent = groupIcon.insetYPercent = 0.0f;
    groupIcon.cornerPercent = cornerPercent;
    roundCorners (groupIcon, false, true);
    groupIcon.fillColour = groupIcon.fillColourDown = panelColour;
    groupIcon.imageInsetPercent = 20;
    addAndMakeVisible (groupIcon);

    for (auto* zoom : { &zoomInButton, &zoomOutButton })
    {
        zoom->drawBackground = false;
        zoom->textColour = QFColours::text;
        addAndMakeVisible (*zoom);
    }
    zoomInButton.setButtonText ("+");
    zoomOutButton.setButtonText ("-");

    for (auto* box : { &roundRobinModeBox, &sampleRoundRobinModeBox })
    {
        addModeItems (*box);
        box->setLookAndFeel (&roundRobinComboLook);
        addAndMakeVisible (*box);
    }

    // These five show percent in steps of 0.01, while the sound stores fractions of 1, so one step
    // is 0.0001 there.
    for (auto* box : { &sampleStartBox, &sampleEndBox, &fadeInBox, &fadeOutBox, &crossfadeBox })
        styleValueBox (*box, 0.0, 100.0, 0.01, "%");
    for (auto* box : { &startLoopBox, &endLoopBox })
    {
        box->setSyncMode (false);
        addAndMakeVisible (*box);
    }
    styleValueBox (volumeBox, 0.0, 100.0, 1.0, {});
    styleValueBox (tuneBox, -24.0, 24.0, 1.0, {});
    styleValueBox (panBox, -50.0, 50.0, 1.0, {});
    panBox.slider.textFromValueFunction = panText;
    panBox.slider.valueFromTextFunction = panValue;
    // The text made so far used the default conversion; this redoes it now that panText is in
    // place.
    panBox.slider.updateText();

    styleToggle (syncButton, "SYNC", syncFillOn, syncTextOn);
    styleToggle (legacyButton, "LEGACY", syncFillOn, syncTextOn);
    roundCorners (legacyButton, true, false);
    styleToggle (repitchButton, "REPITCH", syncFillOn, syncTextOn);
    roundCorners (repitchButton, false, true);

    // The order is shared with showRepitch and the change handler, which pair index 0, 1 and 2
    // with the factors 0.5, 1 and 2.
    speedBox.addItem ("X0.5", 1);
    speedBox.addItem ("X1", 2);
    speedBox.addItem ("X2", 3);
    speedBox.setLookAndFeel (&speedComboLook);
    addAndMakeVisible (speedBox);
    styleValueBox (bpmBox, 60.0, 240.0, 1.0, {});

    styleToggle (formantAButton, "FORMANT A", panelColour, syncTextOn);
    roundCorners (formantAButton, true, false);
    styleToggle (formantBButton, "FORMANT B", panelColour, syncTextOn);
    roundCorners (formantBButton, false, true);

    // Replaces the box's own 0 to 127 ranges. The lower end stops 9 short of 127 and the upper one
    // starts 9 above 0, which leaves room for the partner at both extremes.
    velocityBox.lowerSlider.setRange (0.0, 118.0, 1.0);
    velocityBox.upperSlider.setRange (9.0, 127.0, 1.0);
    addAndMakeVisible (velocityBox);

    // The name is laid over the top part of the zoom bar and added after it, so it must let the
    // mouse through or it would block drags on the bar there.
    fileNameLabel.setInterceptsMouseClicks (false, false);
    fileNameLabel.setJustificationType (juce::Justification::centredLeft);
    fileNameLabel.setColour (juce::Label::textColourId, QFColours::textDimmed);
    addAndMakeVisible (fileNameLabel);
}

//==================================================================================================
juce::String QFSoundEditor::panText (double value)
{
    if (value == 0.0)
        return "C";
    // The letter carries the side, so the sign is dropped: -25 becomes L25 and 25 becomes R25.
    return (value > 0.0 ? "R" : "L") + juce::String (std::abs (value), 0);
}

double QFSoundEditor::panValue (const juce::String& text)
{
    // The inverse of panText: L25 gives -25, R10 gives 10, and a plain number such as -10 is taken
    // as it is. Text with no number in it reads as 0. The letters must be capitals.
    const auto trimmed = text.trim();
    if (trimmed == "C")
        return 0.0;
    if (trimmed.startsWith ("R"))
        return trimmed.substring (1).getDoubleValue();
    if (trimmed.startsWith ("L"))
        return -trimmed.substring (1).getDoubleValue();
    return trimmed.getDoubleValue();
}

//==================================================================================================
void QFSoundEditor::bind (QFLayer& newLayer)
{
    // Only a different layer is left. Binding the same one again keeps its registration, and the
    // contains checks below prevent a second one.
    if (layer != nullptr && layer != &newLayer)
        leaveLayer();
    layer = &newLayer;
    waveform.layer = layer;
    if (! layer->listeners.contains (this))
        layer->listeners.add (this);
    auto& operations = layer->getSoundListOperations();
    if (! operations.listeners.contains (this))
        operations.listeners.add (this);
    // A layer of a state swapped in (an undo, a preset) was filled before the editor listened.
    updateView();
}

// Needs a bound layer and does not clear the pointer: bind and unbind overwrite it right after.
void QFSoundEditor::leaveLayer()
{
    layer->listeners.remove (this);
    layer->getSoundListOperations().listeners.remove (this);
}

// Leaves the controls as they last looked, since updateView does nothing without a layer. A second
// call changes nothing more.
void QFSoundEditor::unbind()
{
    if (layer != nullptr)
        leaveLayer();
    layer = nullptr;
    waveform.layer = nullptr;
}

//==================================================================================================
void QFSoundEditor::refreshWaveform()
{
    // updateView repaints just the marker band of the waveform, so a change of the audio shown
    // needs this flag and a full repaint.
    waveform.needsRefresh = true;
    waveform.repaint();
}

void QFSoundEditor::layerChanged()
{
    if (layer == nullptr)
        return;
    // An empty layer has no waveform to refresh, but the rest of the view still has to show that
    // it is empty.
    if (! layer->sounds.empty())
        refreshWaveform();
    updateView();
}

void QFSoundEditor::soundListChanged()
{
    updateView();
}

void QFSoundEditor::selectionChanged()
{
    if (layer == nullptr)
        return;
    // Another selected sound means another waveform. An emptied selection only goes through
    // updateView, which then hides the zoom controls.
    if (! layer->getSoundListOperations().selection.empty())
        refreshWaveform();
    updateView();
}

void QFSoundEditor::soundsChanged()
{
    updateView();
}

void QFSoundEditor::mappingChanged()
{
    updateView();
}

void QFSoundEditor::currentPanelChanged (QFEditorPanel panel)
{
    // Catches up when this panel is chosen; a change to another panel needs no work here.
    if (panel == QFEditorPanel::soundEditor)
        updateView();
}

//==================================================================================================
void QFSoundEditor::updateView()
{
    if (layer == nullptr)
        return;
    auto& operations = layer->getSoundListOperations();
    applyToGroupButton.setToggleState (operations.applyToAll, juce::dontSendNotification);

    // Both button rows are rebuilt from scratch on each update, so no plain pointer to one of
    // their buttons may be kept across this call.
    rebuildRoundRobinButtons();
    // The row ends with a plus button while there is room, so three buttons mean at least two
    // layers, the least for which an order makes sense.
    setEnabledWithAlpha (roundRobinModeBox, roundRobinButtons.size() >= 3);
    roundRobinModeBox.setSelectedItemIndex (layer->roundRobinMode.load(), juce::dontSendNotification);
    rebuildSampleButtons();

    if (auto* sound = operations.getFirstSelectedSound())
        showSound (*sound);
    else
        showNoSound();

    if (! waveform.isShowingVoices())
        waveform.repaint (waveform.getMarkerBand());
    // The rebuilt buttons have no bounds yet, so the layout must run again although the size is
    // the same. paint also takes its panel edges from these buttons.
    resized();
    repaint();
}

// Builds one button of a row that holds count layers. Below count it is a numbered toggle,
// labelled from 1; at count it is the plus button, which does not latch when clicked.
std::unique_ptr<QFTextButton> QFSoundEditor::makeLayerButton (int index, int count, bool on)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    const auto isLayer = index < count;
    button->setButtonText (isLayer ? juce::String (index + 1) : juce::String ("+"));
    button->setClickingTogglesState (isLayer);
    button->setToggleState (on, juce::dontSendNotification);
    // A disabled button keeps its text colour, since setEnabledWithAlpha already dims it as a
    // whole.
    button->textColourDisabled = button->textColour;
    button->fillColour = button->fillColourDown = layerButtonFill();
    button->fillColourOn = QFColours::outline;
    button->insetXPercent = button->insetYPercent = 10.0f;
    button->cornerPercent = button->innerCornerPercent = cornerPercent;
    button->fontHeightPercent = 50.0f;
    return button;
}

void QFSoundEditor::rebuildRoundRobinButtons()
{
    roundRobinButtons.clear();
    const auto count = layer->roundRobinLayers.load();
    // Three layers give 1, 2, 3 and a plus; at eight layers the row is full and the plus is left
    // out.
    for (int i = 0; i <= count && i < maxLayerButtons; ++i)
    {
        auto button = makeLayerButton (i, count, i == layer->selectedRoundRobinLayer);
        // The handler may rebuild the row, deleting this button: it reads nothing of it.
        button->onMouseUp = [this, i] (const juce::MouseEvent& event)
        { roundRobinButtonReleased (i, event.getLengthOfMousePress()); };
        addAndMakeVisible (*button);
        roundRobinButtons.push_back (std::move (button));
    }
}

void QFSoundEditor::rebuildSampleButtons()
{
    sampleButtons.clear();
    auto& operations = layer->getSoundListOperations();
    // Samples are listed for a single selected sound alone. Otherwise count is 0 and the loop
    // still makes one button, a disabled plus.
    auto* sound = operations.selection.size() == 1 ? operations.getFirstSelectedSound() : nullptr;
    const auto count = sound != nullptr ? (int) sound->entries.size() : 0;
    for (int j = 0; j <= count && j < maxLayerButtons; ++j)
    {
        // The test of j against count comes first: without a sound count is 0, so the null pointer
        // is not read.
        auto button = makeLayerButton (j, count, j < count && j == sound->selectedSample.load());
        // Keeps the raw sound pointer, so updateView has to rebuild this row when the selected
        // sound is removed or replaced, before another click arrives.
        button->onMouseUp = [this, j, sound] (const juce::MouseEvent& event)
        { sampleButtonReleased (j, sound, event.getLengthOfMousePress()); };
        setEnabledWithAlpha (*button, count > 0);
        addAndMakeVisible (*button);
        sampleButtons.push_back (std::move (button));
    }
    setEnabledWithAlpha (sampleRoundRobinModeBox, count >= 2);
    if (count > 0)
        sampleRoundRobinModeBox.setSelectedItemIndex (sound->sampleRoundRobinMode.load(), juce::dontSendNotification);
    else
        sampleRoundRobinModeBox.setText ({}, juce::dontSendNotification);
}

// Copies the sound's values into the controls, turning fractions into percent, and changes nothing
// in the sound itself. The sound must have at least one entry, because the lookup below clamps to
// the last index.
void QFSoundEditor::showSound (QFSamplerSound& sound)
{
    for (auto* part :
         std::initializer_list<juce::Component*> { &zoomBar, &zoomInButton, &zoomOutButton, &fileNameLabel })
        part->setVisible (true);

    const auto loopOn = sound.loopOn.load();
    loopButton.setToggleState (loopOn, juce::dontSendNotification);
    loopButton.setButtonText (loopOn ? loopOnText : loopOffText);
    pingPongButton.setToggleState (sound.pingPong.load(), juce::dontSendNotification);

    sampleStartBox.slider.setValue (100.0 * sound.start.load(), juce::dontSendNotification);
    sampleEndBox.slider.setValue (100.0 * sound.end.load(), juce::dontSendNotification);

    // A selected index past the end falls back to the last sample: 3 with two entries reads entry
    // 1.
    const auto& entry =
        sound.entries[(size_t) std::clamp (sound.selectedSample.load(), 0, (int) sound.entries.size() - 1)];
    const auto loopSync = sound.loopSync.load();
    // The voice plays the loop up to the sample end at most, and from no later than its end.
    auto loopEnd = sound.loopEnd.load();
    auto loopStart = sound.loopStart.load();
    // With a sample end of 0.8, a loop from 0.85 to 0.9 is shown as 0.8 to 0.8. Synced positions
    // are shown as stored.
    if (! loopSync)
    {
        loopEnd = std::min (loopEnd, sound.end.load());
        loopStart = std::min (loopStart, loopEnd);
    }
    startLoopBox.setSyncMode (loopSync);
    startLoopBox.slider.setValue (100.0 * loopStart, juce::dontSendNotification);
    endLoopBox.setSyncMode (loopSync);
    // At 44100 Hz and 120 BPM a beat is 22050 samples, so 100000 samples give 4.5 beats and a
    // limit of 4. A tempo of 0 is raised to 1 to keep the division valid.
    const auto samplesPerBeat = (float) entry.handle->getSampleRate() * 60.0f / (float) std::max (1, entry.bpm.load());
    endLoopBox.beatLimit = (int) std::floor ((float) entry.handle->getLengthInSamples() / samplesPerBeat);
    // The limit can change while the value stays the same, and setValue alone would then leave the
    // old text.
    endLoopBox.slider.updateText();
    endLoopBox.repaint();
    endLoopBox.slider.setValue (100.0 * loopEnd, juce::dontSendNotification);

    showRepitch (sound);
    bpmBox.slider.setValue (entry.bpm.load(), juce::dontSendNotification);
    bpmBox.setEnabled (true);

    reverseButton.setToggleState (sound.reverse.load(), juce::dontSendNotification);
    volumeBox.slider.setValue (sound.volume.load(), juce::dontSendNotification);
    tuneBox.slider.setValue (sound.tune.load(), juce::dontSendNotification);
    // Pan is stored from -1 to 1, so 0.5 becomes 25 and reads R25.
    panBox.slider.setValue (50.0 * sound.pan.load(), juce::dontSendNotification);
    panBox.slider.updateText();
    fadeInBox.slider.setValue (100.0 * sound.fadeIn.load(), juce::dontSendNotification);
    fadeOutBox.slider.setValue (100.0 * sound.fadeOut.load(), juce::dontSendNotification);
    crossfadeBox.slider.setValue (100.0 * sound.loopCrossfade.load(), juce::dontSendNotification);

    // Passes false: a notification would come back through rangeChanged and write the zoom into
    // the model again.
    zoomBar.setRange (sound.zoomLeft.load(), sound.zoomRight.load(), false);
    fileNameLabel.setText (QFGroupArchive::fileNameOf (entry.file.getFullPathName()), juce::dontSendNotification);

    const auto velocities = sound.velocityRange.load();
    velocityBox.lowerSlider.setValue (velocities.getStart(), juce::dontSendNotification);
    velocityBox.upperSlider.setValue (velocities.getEnd(), juce::dontSendNotification);
}

// Legacy and repitch show one mode from two sides, so exactly one of them is on. Speed and formant
// belong to repitch and are disabled in legacy mode.
void QFSoundEditor::showRepitch (QFSamplerSound& sound)
{
    const auto repitch = sound.repitchMode.load() == QFRepitchMode::repitch;
    syncButton.setToggleState (sound.tempoSync.load(), juce::dontSendNotification);
    syncButton.setEnabled (true);
    legacyButton.setToggleState (! repitch, juce::dontSendNotification);
    legacyButton.setEnabled (true);
    repitchButton.setToggleState (repitch, juce::dontSendNotification);
    // One entry over the limit is enough to disable repitch, because the mode covers the whole
    // sound and not a single sample. The tooltip then gives the reason.
    const auto fits = std::all_of (sound.entries.begin(), sound.entries.end(),
                                   [] (const QFSampleEntry& entry)
                                   { return lastsAtMost (entry, QFSamplerSound::repitchLimitSeconds); });
    repitchButton.setEnabled (fits);
    repitchButton.setTooltip (fits ? juce::String() : juce::String (repitchTooLongTooltip));

    const auto speed = sound.speedFactor.load();
    // A factor other than 0.5 and 2 falls to the middle item, X1.
    const auto item = juce::approximatelyEqual (speed, 0.5) ? 0 : juce::approximatelyEqual (speed, 2.0) ? 2 : 1;
    speedBox.setSelectedItemIndex (item, juce::dontSendNotification);
    speedBox.setEnabled (repitch);

    const auto formant = sound.formantMode.load();
    formantAButton.setToggleState (repitch && formant == QFFormantMode::formantA, juce::dontSendNotification);
    formantBButton.setToggleState (repitch && formant == QFFormantMode::formantB, juce::dontSendNotification);
    formantAButton.setEnabled (repitch);
    formantBButton.setEnabled (repitch);
}

// The tempo controls are disabled and the zoom parts hidden. showSound and showRepitch undo both,
// so a control added to one of these lists needs its counterpart there.
void QFSoundEditor::showNoSound()
{
    for (auto* part : std::initializer_list<juce::Component*> { &syncButton, &legacyButton, &repitchButton, &speedBox,
                                                                &bpmBox, &formantAButton, &formantBButton })
        part->setEnabled (false);
    for (auto* part :
         std::initializer_list<juce::Component*> { &zoomBar, &zoomInButton, &zoomOutButton, &fileNameLabel })
        part->setVisible (false);
    showEmptyValues();
}

void QFSoundEditor::showEmptyValues()
{
    // What the controls show when built: each box at 0 as its range allows, every switch off.
    for (auto* button : { &loopButton, &pingPongButton, &reverseButton, &syncButton, &legacyButton, &repitchButton,
                          &formantAButton, &formantBButton })
        button->setToggleState (false, juce::dontSendNotification);
    loopButton.setButtonText (loopOffText);
    for (auto* box : { &startLoopBox, &endLoopBox })
        box->setSyncMode (false);
    // Zero is limited to the slider's range, so the tempo shows 60 and the upper velocity 9.
    for (auto* slider : std::initializer_list<juce::Slider*> {
             &sampleStartBox.slider, &sampleEndBox.slider, &startLoopBox.slider, &endLoopBox.slider,
             &crossfadeBox.slider, &fadeInBox.slider, &fadeOutBox.slider, &volumeBox.slider, &tuneBox.slider,
             &panBox.slider, &bpmBox.slider, &velocityBox.lowerSlider, &velocityBox.upperSlider })
        slider->setValue (0.0, juce::dontSendNotification);
    speedBox.setSelectedId (0, juce::dontSendNotification);
    fileNameLabel.setText ({}, juce::dontSendNotification);
}

//==================================================================================================
void QFSoundEditor::blinkRoundRobinLayer (int index)
{
    // The index counts from 0. A lone layer does not blink, as nothing alternates, and an index
    // outside the row is ignored because the row may hold fewer buttons than the caller expects.
    if (layer == nullptr || layer->roundRobinLayers.load() == 1
        || ! juce::isPositiveAndBelow (index, (int) roundRobinButtons.size()))
        return;
    animateLayerButton (*roundRobinButtons[(size_t) index]);
}

void QFSoundEditor::blinkSampleRoundRobinLayer (int index)
{
    if (layer == nullptr)
        return;
    auto* sound = layer->getSoundListOperations().getFirstSelectedSound();
    // A sound with one sample does not blink, and the index is checked against the row as it
    // stands now, not against the number of entries.
    if (sound == nullptr || sound->entries.size() == 1
        || ! juce::isPositiveAndBelow (index, (int) sampleButtons.size()))
        return;
    animateLayerButton (*sampleButtons[(size_t) index]);
}

// Starts the button enlarged and brightened and steps it back to its normal look. The step
// function holds what it needs itself: a counter shared by its copies, and a safe pointer, since
// updateView may delete the button halfway.
void QFSoundEditor::animateLayerButton (QFTextButton& button)
{
    juce::Component::SafePointer<juce::Component> target (&button);
    auto counter = std::make_shared<int> (blinkSteps);
    animator->animate (&button,
                       [target, counter]
                       {
                           auto* shown = dynamic_cast<QFTextButton*> (target.getComponent());
                           if (shown == nullptr)
                               return false;
                           const auto before = (*counter)--;
                           const auto c = *counter;
                           // before - 1 equals c, so at c = 20 the inset is 5, and the last step,
                           // c = 0, ends on the 10 that makeLayerButton sets.
                           shown->insetXPercent = shown->insetYPercent = 10.0f - (float) (before - 1) * 0.25f;
                           // The distance to white shrinks by this factor: at c = 100 a channel of
                           // 105 has 150 to go, halved to 75, and shows 180. At c = 0 the factor
                           // is 1 and the channel is unchanged.
                           const auto x = 1.0f / ((float) c / 100.0f + 1.0f);
                           const auto lighten = [x] (int v) { return (int) (255.0f - (float) (255 - v) * x); };
                           // The 5 / 7 matches layerButtonFill, so the last step lands on the
                           // resting colour.
                           shown->fillColour = shown->fillColourDown =
                               scaledChannels (QFColours::outline, [&] (int v) { return lighten (v * 5 / 7); });
                           shown->fillColourOn = scaledChannels (QFColours::outline, lighten);
                           shown->repaint();
                           return c > 0;
                       });
}

// Works like animateLayerButton, on the tempo box: the box colour starts brightened and reaches
// darkBackground at c = 0. The background, corner and title size are set in the steps too and stay
// that way afterwards.
void QFSoundEditor::blinkBPMSelector()
{
    juce::Component::SafePointer<juce::Component> target (&bpmBox);
    auto counter = std::make_shared<int> (blinkSteps);
    animator->animate (&bpmBox,
                       [target, counter]
                       {
                           auto* box = dynamic_cast<QFBoxSliderWithTitle*> (target.getComponent());
                           if (box == nullptr)
                               return false;
                           const auto c = --(*counter);
                           box->backgroundColour = QFColours::buttonFill;
                           box->boxColour = scaledChannels (
                               QFColours::darkBackground, [c] (int v)
                               { return (int) (255.0f - (float) (255 - v) / ((float) c / 100.0f + 1.0f)); });
                           box->cornerPercent = 13.6f;
                           box->titleFontPercent = 40.1f;
                           box->repaint();
                           return c > 0;
                       });
}

//==================================================================================================
void QFSoundEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;

    volumeBox.setBoundsRelative (0.0102f, 0.0338f, 0.0862579f, 0.06f);
    panBox.setBoundsRelative (0.105531f, 0.0338f, 0.0694355f, 0.06f);
    tuneBox.setBoundsRelative (0.184009f, 0.0338f, 0.0694355f, 0.06f);
    reverseButton.setBoundsRelative (0.261948f, 0.0338f, 0.0628934f, 0.06f);
    sampleStartBox.setBoundsRelative (0.334683f, 0.0338f, 0.134655f, 0.06f);
    sampleEndBox.setBoundsRelative (0.481444f, 0.0338f, 0.134655f, 0.06f);
    fadeInBox.setBoundsRelative (0.627372f, 0.0338f, 0.10288f, 0.06f);
    fadeOutBox.setBoundsRelative (0.743196f, 0.0338f, 0.10288f, 0.06f);
    velocityBox.setBoundsRelative (0.857944f, 0.0338f, 0.131852f, 0.06f);
    zoomBar.setBoundsRelative (0.0644f, 0.6928f, 0.8676f, 0.0862f);
    zoomOutButton.setBoundsRelative (0.02241f, 0.6891f, 0.0423f, 0.0984f);
    zoomInButton.setBoundsRelative (0.9354f, 0.6891f, 0.0423f, 0.0984f);

    layoutBottomRow (w, h);

    const auto groupWidth = (int) (0.144f * fw);
    const auto rowHeight = (int) (0.06f * fh);
    const auto rowY = (int) (0.913f * fh);
    const auto x0 = (int) (0.8451f * fw);
    // The icon is a square at the right end and the button takes the rest. At 1000 x 600 the pair
    // starts at 845, the button is 108 wide and the icon covers 953 to 989.
    const auto square = std::min (groupWidth, rowHeight);
    applyToGroupButton.setBounds (x0, rowY, groupWidth - square, rowHeight);
    groupIcon.setBounds (x0 + groupWidth - square, rowY, square, rowHeight);
    // Must follow the placing of applyToGroupButton, whose bounds give the rows their top and
    // height.
    layoutLayerRows (w, applyToGroupButton.getBounds());

    const auto font = QFFonts::getRegularFont (QFProportions::percentOf (fh, 2.241f), 0.1f);
    // Setting the font only on a change saves work when updateView runs the layout at an unchanged
    // size.
    if (fileNameLabel.getFont() != font)
    {
        fileNameLabel.setFont (font);
        fileNameLabel.repaint();
    }
    fileNameLabel.setBounds (
        juce::Rectangle<float> (0.06446f * fw, 0.6965f * fh, 0.8676f * fw, 0.0227f * fh).toNearestInt());

    // Centred by hand: at width 1000 the waveform is 977 wide and starts at 11.
    const auto waveformWidth = (int) (0.9775f * fw);
    waveform.setBounds ((w - waveformWidth) / 2, (int) (0.1226f * fh), waveformWidth, (int) (0.56949f * fh));
}

// Sizes the controls as fractions of the editor's width and lets the flexible gaps share what is
// left. At width 1000 the controls take 914 and the fixed gap 2 of 980, so the eight flexible gaps
// get 8 each. The legacy and repitch buttons touch, and so do the two formant buttons.
void QFSoundEditor::layoutBottomRow (int w, int h)
{
    const auto fw = (float) w;
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    const auto item = [&] (juce::Component& c, float fraction)
    { row.items.add (juce::FlexItem (c).withWidth (fraction * fw)); };
    const auto grow = [&] { row.items.add (juce::FlexItem().withFlex (1.0f)); };
    item (loopButton, 0.07f);
    row.items.add (juce::FlexItem().withWidth (2.0f));
    item (pingPongButton, 0.07f);
    grow();
    item (startLoopBox, 0.12f);
    grow();
    item (endLoopBox, 0.12f);
    grow();
    item (crossfadeBox, 0.10f);
    grow();
    item (syncButton, 0.06f);
    grow();
    item (legacyButton, 0.055f);
    item (repitchButton, 0.055f);
    grow();
    item (speedBox, 0.05f);
    grow();
    item (bpmBox, 0.07f);
    grow();
    item (formantAButton, 0.072f);
    item (formantBButton, 0.072f);
    row.performLayout (juce::Rectangle<int> ((int) (0.0096f * fw), (int) (0.828f * (float) h), (int) (0.98f * fw),
                                             (int) (0.06f * (float) h)));
}

// Both rows share one area: round robin grows from the left and samples from the right, so the
// first sample button is the rightmost. A button is as wide as the row is high; a gap of a third
// of that and a mode box of five times that follow.
void QFSoundEditor::layoutLayerRows (int w, juce::Rectangle<int> apply)
{
    const auto k = (float) apply.getHeight();
    const juce::Rectangle<float> area (0.13f * (float) w, (float) apply.getY(), std::max (0.618f * (float) w, 0.0f), k);
    const auto layOut = [&] (std::vector<std::unique_ptr<QFTextButton>>& buttons, juce::ComboBox& mode,
                             juce::FlexBox::Direction direction)
    {
        juce::FlexBox box;
        box.flexDirection = direction;
        for (auto& button : buttons)
            box.items.add (juce::FlexItem (*button).withWidth (k));
        box.items.add (juce::FlexItem().withWidth (k / 3.0f));
        box.items.add (juce::FlexItem (mode).withWidth (5.0f * k));
        box.performLayout (area);
    };
    layOut (roundRobinButtons, roundRobinModeBox, juce::FlexBox::Direction::row);
    layOut (sampleButtons, sampleRoundRobinModeBox, juce::FlexBox::Direction::rowReverse);
}

void QFSoundEditor::paint (juce::Graphics& g)
{
    const auto fw = (float) getWidth();
    const auto fh = (float) getHeight();
    g.fillAll (QFColours::buttonFill);
    g.setColour (QFColours::darkBackground);
    g.fillRoundedRectangle ((fw - 0.979f * fw) / 2.0f, 0.1198f * fh, 0.979f * fw, 0.681f * fh,
                            QFProportions::percentOf (fh, 1.2f));

    // The icon's bounds supply the top and height of the whole bottom row. The panels below are
    // sized from the placed buttons, so the layout has to have run before.
    const auto r = groupIcon.getBounds().toFloat();
    const auto m = r.getHeight();
    const auto corner = QFProportions::percentOf (m, cornerPercent);
    g.setColour (panelColour);
    const auto u = 0.0096f * fw;
    // The panel reaches just past the last round robin button; with no buttons its width is 0.
    const auto o = roundRobinButtons.empty()
                       ? u
                       : (float) roundRobinButtons.back()->getRight() + QFProportions::percentOf (m, 5.0f);
    g.fillRoundedRectangle (std::min (o, u), r.getY(), std::max (o - u, 0.0f), m, corner);
    const auto sampleRight = 0.8405f * fw;
    // The row is laid out in reverse, so the last button is the leftmost and marks the panel's
    // left edge.
    const auto sampleLeft =
        sampleButtons.empty() ? sampleRight : (float) sampleButtons.back()->getX() - QFProportions::percentOf (m, 5.0f);
    g.fillRoundedRectangle (sampleLeft, r.getY(), std::max (sampleRight - sampleLeft, 0.0f), m, corner);

    g.setColour (QFColours::textDimmed);
    g.setFont (QFFonts::getMediumFont (QFProportions::percentOf (m, 40.0f), 0.1f));
    g.drawFittedText (
        "ROUND ROBIN LAYERS",
        juce::Rectangle<float> (std::min (o, u) + m / 2.0f, r.getY(), std::max (0.105f * fw, 0.0f), m).toNearestInt(),
        juce::Justification::centredLeft, 1, 0.5f);
    // The title is placed beside the first button, and front() must not be called on an empty row.
    if (sampleButtons.empty())
        return;
    const auto& first = *sampleButtons.front();
    const auto textX = (float) juce::roundToInt ((float) first.getRight()
                                                 + QFProportions::percentOf ((float) first.getHeight(), 5.0f));
    g.drawFittedText (
        "SAMPLE LAYERS",
        juce::Rectangle<float> (textX, r.getY(), std::max (sampleRight - m / 2.0f - textX, 0.0f), m).toNearestInt(),
        juce::Justification::centredRight, 1, 0.5f);
}

//==================================================================================================
void QFSoundEditor::onSliderEdit (juce::Slider& slider,
                                  std::function<void (QFLayerSoundListOperations&, double)> action)
{
    // One undo step per drag, taken before the first value change, so that undoing returns to the
    // value before the drag.
    slider.onDragStart = [this] { recordUndoStep (*this); };
    // The slider is captured by reference, so it must live as long as its callback; the sliders
    // passed in belong to this editor's own boxes.
    slider.onValueChange = [this, &slider, action]
    {
        if (layer != nullptr)
            action (layer->getSoundListOperations(), slider.getValue());
    };
}

void QFSoundEditor::onButtonEdit (juce::Button& button, std::function<void (QFLayerSoundListOperations&, bool)> action)
{
    button.onClick = [this, &button, action]
    {
        if (layer == nullptr)
            return;
        // The step has to be recorded before the action, or it would hold the changed state.
        recordUndoStep (*this);
        action (layer->getSoundListOperations(), button.getToggleState());
    };
}

void QFSoundEditor::userChanges()
{
    installSliderHandlers();
    installButtonHandlers();
    installBoxHandlers();
}

void QFSoundEditor::installSliderHandlers()
{
    using Ops = QFLayerSoundListOperations;
    // Reverses the factor 100 in showSound: 25 % is stored as 0.25.
    const auto fraction = [] (double v) { return (float) v / 100.0f; };
    onSliderEdit (sampleStartBox.slider, [=] (Ops& ops, double v) { ops.setStartSoundPosition (fraction (v)); });
    onSliderEdit (sampleEndBox.slider, [=] (Ops& ops, double v) { ops.setEndSoundPosition (fraction (v)); });
    onSliderEdit (startLoopBox.slider, [=] (Ops& ops, double v) { ops.setStartLoopPosition (fraction (v)); });
    onSliderEdit (endLoopBox.slider, [=] (Ops& ops, double v) { ops.setEndLoopPosition (fraction (v)); });
    onSliderEdit (fadeInBox.slider, [=] (Ops& ops, double v) { ops.setFadeIn (fraction (v)); });
    onSliderEdit (fadeOutBox.slider, [=] (Ops& ops, double v) { ops.setFadeOut (fraction (v)); });
    onSliderEdit (crossfadeBox.slider, [=] (Ops& ops, double v) { ops.setLoopCrossfade (fraction (v)); });
    onSliderEdit (volumeBox.slider, [] (Ops& ops, double v) { ops.setVolume ((int) v); });
    onSliderEdit (tuneBox.slider, [] (Ops& ops, double v) { ops.setTune ((int) v); });
    // Maps -50..50 to -1..1: 25 gives 75 x 2 / 100 - 1 = 0.5.
    onSliderEdit (panBox.slider, [] (Ops& ops, double v) { ops.setPan ((float) ((v + 50.0) * 2.0 / 100.0 - 1.0)); });
    onSliderEdit (velocityBox.lowerSlider, [] (Ops& ops, double v) { ops.setMappedVelocityMin ((int) v); });
    onSliderEdit (velocityBox.upperSlider, [] (Ops& ops, double v) { ops.setMappedVelocityMax ((int) v); });
    onSliderEdit (bpmBox.slider, [] (Ops& ops, double v) { ops.setBPM ((int) v); });
    bpmBox.slider.onDragStart = nullptr; // the tempo takes no snapshot
}

void QFSoundEditor::installButtonHandlers()
{
    using Ops = QFLayerSoundListOperations;
    onButtonEdit (applyToGroupButton, [] (Ops& ops, bool on) { ops.applyToAll = on; });
    onButtonEdit (loopButton, [] (Ops& ops, bool on) { ops.setLoopActive (on); });
    onButtonEdit (pingPongButton, [] (Ops& ops, bool on) { ops.setPingPongActive (on); });
    onButtonEdit (reverseButton, [] (Ops& ops, bool on) { ops.setReverse (on); });
    // Turning sync on also selects repitch, and the loop positions follow the sync state. Turning
    // it off keeps the repitch mode.
    onButtonEdit (syncButton,
                  [] (Ops& ops, bool on)
                  {
                      ops.setTempoSync (on);
                      if (on)
                          ops.setRepitchMode (QFRepitchMode::repitch);
                      ops.setLoopPositionSync (on);
                  });
    // Ignores the button's state, so a second click chooses legacy again. Legacy takes both the
    // tempo sync and the loop position sync off with it.
    onButtonEdit (legacyButton,
                  [] (Ops& ops, bool)
                  {
                      ops.setTempoSync (false);
                      ops.setLoopPositionSync (false);
                      ops.setRepitchMode (QFRepitchMode::legacy);
                  });
    onButtonEdit (repitchButton, [] (Ops& ops, bool) { ops.setRepitchMode (QFRepitchMode::repitch); });
    onButtonEdit (formantAButton, [] (Ops& ops, bool) { ops.setFormantMode (QFFormantMode::formantA); });
    onButtonEdit (formantBButton, [] (Ops& ops, bool) { ops.setFormantMode (QFFormantMode::formantB); });

    // A click on either box sets the sync for both loop positions. The pointer is copied into the
    // handler, since the loop variable is gone when it runs.
    for (auto* box : { &startLoopBox, &endLoopBox })
        box->onClick = [this, box]
        {
            if (layer != nullptr)
                layer->getSoundListOperations().setLoopPositionSync (box->getToggleState());
        };
    zoomInButton.onClick = [this] { zoomIn(); };
    zoomOutButton.onClick = [this] { zoomOut(); };
}

void QFSoundEditor::installBoxHandlers()
{
    speedBox.onChange = [this]
    {
        if (layer == nullptr)
            return;
        recordUndoStep (*this);
        const auto index = speedBox.getSelectedItemIndex();
        // Follows the item order of buildControls. updateView sets the box silently, so showing a
        // sound does not come through here.
        layer->getSoundListOperations().setSpeedFactor (index == 0 ? 0.5f : index == 1 ? 1.0f : 2.0f);
    };
    // This mode belongs to the layer and is stored there directly, without the sound list
    // operations.
    roundRobinModeBox.onChange = [this]
    {
        if (layer == nullptr)
            return;
        recordUndoStep (*this);
        layer->roundRobinMode = roundRobinModeBox.getSelectedItemIndex();
    };
    sampleRoundRobinModeBox.onChange = [this]
    {
        if (layer == nullptr)
            return;
        // Writes to the first selected sound alone and records no undo step.
        if (auto* sound = layer->getSoundListOperations().getFirstSelectedSound())
            sound->sampleRoundRobinMode = sampleRoundRobinModeBox.getSelectedItemIndex();
    };
}

//==================================================================================================
void QFSoundEditor::zoomIn()
{
    auto* sound = layer != nullptr ? layer->getSoundListOperations().getFirstSelectedSound() : nullptr;
    if (sound == nullptr)
        return;
    // Moves both ends inward by 0.05, so 0 to 1 becomes 0.05 to 0.95. The step is refused when the
    // new span would be 0.05 or less, which stops the ends from meeting.
    const auto a = sound->zoomRight.load() - 0.05f;
    const auto b = sound->zoomLeft.load() + 0.05f;
    if (a - b <= 0.05f)
        return;
    auto& ops = layer->getSoundListOperations();
    ops.setZoomRight (std::clamp (a, 0.1f, 1.0f));
    ops.setZoomLeft (std::clamp (b, 0.0f, 0.9f));
}

void QFSoundEditor::zoomOut()
{
    auto* sound = layer != nullptr ? layer->getSoundListOperations().getFirstSelectedSound() : nullptr;
    if (sound == nullptr)
        return;
    const auto left = sound->zoomLeft.load();
    const auto right = sound->zoomRight.load();
    auto& ops = layer->getSoundListOperations();
    // Each end stops at its own limit, so with the left already at 0 only the right one still
    // moves.
    ops.setZoomRight (std::clamp (right + 0.05f, 0.1f, 1.0f));
    ops.setZoomLeft (std::clamp (left - 0.05f, 0.0f, 0.9f));
}

void QFSoundEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Only the sign of the movement counts: one wheel event is one zoom step, whatever its
    // distance.
    if (wheel.deltaY * 0.25f > 0.0f)
        zoomIn();
    else
        zoomOut();
}

void QFSoundEditor::minChanged (QFScrollAndRangeBar* bar, float value)
{
    if (bar == &zoomBar && layer != nullptr)
        layer->getSoundListOperations().setZoomLeft (value);
}

void QFSoundEditor::maxChanged (QFScrollAndRangeBar* bar, float value)
{
    if (bar == &zoomBar && layer != nullptr)
        layer->getSoundListOperations().setZoomRight (value);
}

void QFSoundEditor::rangeChanged (QFScrollAndRangeBar* bar, float low, float high)
{
    if (bar != &zoomBar || layer == nullptr)
        return;
    // Reached by dragging the whole range and by a double-click on the bar, since showSound sets
    // the bar without notification.
    layer->getSoundListOperations().setZoomLeft (low);
    layer->getSoundListOperations().setZoomRight (high);
}

//==================================================================================================
void QFSoundEditor::roundRobinButtonReleased (int index, juce::int64 pressMs)
{
    if (layer == nullptr)
        return;
    // A press of at least removeHoldMs removes the layer instead of selecting it. The handler acts
    // on release because the length of the press is known only then.
    if (pressMs >= removeHoldMs)
    {
        layer->removeRoundRobinLayer (index);
        return;
    }
    const auto count = layer->roundRobinLayers.load();
    if (index == count)
    {
        if (count == QFLayer::maxRoundRobinLayers)
            return;
        // The old count is the new layer's index: with two layers, index 2 is selected and the
        // count becomes 3.
        layer->selectedRoundRobinLayer = count;
        layer->roundRobinLayers = count + 1;
    }
    else
        layer->selectedRoundRobinLayer = index;
    // Comes last, when index and count agree, because it leads back to updateView, which rebuilds
    // the row from them.
    layer->listeners.call (&QFLayer::Listener::layerChanged);
}

void QFSoundEditor::sampleButtonReleased (int index, QFSamplerSound* sound, juce::int64 pressMs)
{
    // Checks the row as it stands, so that a disabled plus or an outdated index does not reach the
    // sound.
    if (layer == nullptr || sound == nullptr || ! juce::isPositiveAndBelow (index, (int) sampleButtons.size())
        || ! sampleButtons[(size_t) index]->isEnabled() || ! isEnabled())
        return;
    auto& ops = layer->getSoundListOperations();
    // The sample edits tell only the layer's group, so the editor refreshes its rows itself.
    if (pressMs >= removeHoldMs)
    {
        ops.removeSampleFromSelectedSound (index);
        updateView();
        return;
    }
    // An index equal to the number of entries is the plus button. The sample is added later, when
    // the file dialog answers.
    if (index == (int) sound->entries.size())
    {
        openSampleChooser();
        return;
    }
    auto* first = ops.getFirstSelectedSound();
    if (first == nullptr)
        return;
    first->selectedSample = index;
    first->updateThumbnailSource();
    updateView();
}

void QFSoundEditor::openSampleChooser()
{
    auto location = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Kept in a member because launchAsync returns at once and the chooser must outlive this call.
    // Opening again replaces the former one.
    fileChooser = std::make_unique<juce::FileChooser> (sampleChooserTitle, location,
                                                       manager.getFormatManager().getWildcardForAllFormats(), true);
    // The editor may be destroyed while the dialog is open; the callback then finds a null pointer
    // and stops. A cancelled dialog gives an empty URL and stops there too.
    juce::Component::SafePointer<QFSoundEditor> alive (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [alive] (const juce::FileChooser& chooser)
                              {
                                  const auto url = chooser.getURLResult();
                                  if (alive == nullptr || url.isEmpty())
                                      return;
                                  // Only a local file can be handed on as a path; another URL gets
                                  // the same message as an unreadable file.
                                  if (url.isLocalFile())
                                      alive->addChosenSample (url.getLocalFile());
                                  else
                                      alive->refuseSample (url.getFileName());
                              });
}

void QFSoundEditor::refuseSample (const juce::String& name)
{
    manager.getPopupController().addPopupMessage (QFPopupType::customError,
                                                  "\"" + name
                                                      + "\" cannot be opened as audio. The sound is left as it was.");
}

// Opens a reader only to learn whether the file can be read, and touches the sound after that. The
// sample goes to the sound selected when the dialog is answered, which may differ from the one
// selected when it opened.
void QFSoundEditor::addChosenSample (const juce::File& file)
{
    // The layer may have been unbound while the dialog was open.
    if (layer == nullptr)
        return;
    const std::unique_ptr<juce::AudioFormatReader> reader (manager.getFormatManager().createReaderFor (file));
    if (reader == nullptr)
    {
        refuseSample (file.getFileName());
        return;
    }
    layer->getSoundListOperations().addSampleToSelectedSound (qfl::File (file.getFullPathName()));
    updateView();
}
