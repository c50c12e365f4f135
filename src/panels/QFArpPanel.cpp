/*
 * Keeps one page of controls in step with the arpeggiator engine of the layer chosen in the arps
 * manager. Edits to arpeggiator values go from a widget straight to an engine, and the listener
 * handlers read engine values back into the widgets without notification, so the two directions
 * don't feed each other. bind refreshes the widgets and then registers with each layer's model and
 * engine; unbind or the destructor removes those registrations. An animation callback polls the
 * playing step and moves the lane heights, which resized turns into positions.
 */
#include "panels/QFArpPanel.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFMusicalVocabulary.h"
#include "core/QFTargetVocabulary.h"
#include "model/QFState.h"

namespace
{
// Typed as juce::uint8 so that withAlpha picks its 0 to 255 form, not the 0.0 to 1.0 float form;
// 76 of 255 is about 30 percent opaque.
constexpr juce::uint8 highlightAlpha = 76;

void styleTextButton (QFTextButton& button, float fontPercent)
{
    button.insetXPercent = button.insetYPercent = 8.0f;
    button.cornerPercent = 50.0f;
    button.innerCornerPercent = 40.0f;
    button.fontHeightPercent = fontPercent;
    button.fillColour = juce::Colours::transparentBlack;
}

// Only the on and pressed looks take the colour; the resting fill keeps the transparency
// styleTextButton gave it. The colours are assigned as fields, so the button is told to repaint
// here.
void colourTextButton (QFTextButton& button, juce::Colour colour)
{
    button.fillColourOn = colour.withAlpha (highlightAlpha);
    button.fillColourDown = colour.withAlpha (highlightAlpha);
    button.textColourOn = colour;
    button.repaint();
}
} // namespace

// The child components are handed arpsManager, not the arps member, because arps is declared after
// them and isn't initialised yet when they are built.
QFArpPanel::QFArpPanel (QFArpsManager& arpsManager)
    : typeAndRate (arpsManager),
      stepsSequencer (arpsManager),
      patternController (arpsManager),
      saveDialog (arpsManager),
      arps (arpsManager),
      animator (qfl::Animator::getSharedInstance())
{
    // An opaque component must cover its whole area, which paint does with fillAll.
    setOpaque (true);
    // Clicks on the bare page pass through to what lies behind it, while the child widgets still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (typeAndRate);
    connectTypeAndRate();
    for (int layer = 0; layer < numLayers; ++layer)
        buildLayerRow (layer);
    setUpSwitch (sequencerSwitch);
    for (int lane = 0; lane < numLanes; ++lane)
        buildLane (lane);
    for (auto* button : { &copyButton, &pasteButton })
    {
        button->drawBackground = false;
        button->fontHeightPercent = 22.0f;
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    copyButton.setButtonText ("COPY");
    pasteButton.setButtonText ("PASTE");
    buildStepCountBox();
    addAndMakeVisible (stepsSequencer);
    addAndMakeVisible (patternController);
    // Added last and hidden, so it starts above the other children and stays out of sight until
    // showSaveArpPanelChanged shows it.
    addChildComponent (saveDialog);
    // Registered once the rows and buttons exist, since the callbacks dereference them directly.
    arps.listeners.add (this);
}

QFArpPanel::~QFArpPanel()
{
    // leaveListeners reads boundState, so a state that is still bound must be alive when the panel
    // is destroyed.
    if (boundState != nullptr)
        leaveListeners();
    arps.listeners.remove (this);
    // The slider doesn't own stepCountLook, so the link is cut before either of them is destroyed.
    stepCountBox.setLookAndFeel (nullptr);
}

void QFArpPanel::connectTypeAndRate()
{
    // The slider's value is the number of a QFNoteLength, rounded because sliders hold doubles;
    // arpNoteLengthChanged writes the same numbering back.
    typeAndRate.rateSlider.onValueChange = [this]
    {
        if (auto* engine = getShownEngine())
            engine->setArpeggiatorNoteLength ((QFNoteLength) juce::roundToInt (typeAndRate.rateSlider.getValue()),
                                              true);
    };
    typeAndRate.swingSlider.onValueChange = [this]
    {
        if (auto* engine = getShownEngine())
            engine->setSwing (juce::roundToInt (typeAndRate.swingSlider.getValue()), true);
    };
    // Button index and QFArpeggiatorMode value are the same number, here and in arpModeChanged, so
    // the buttons must stay in the order of the enum.
    for (int mode = 0; mode < QFArpTypeAndRateComponent::numModes; ++mode)
        typeAndRate.modeButtons[(size_t) mode]->onClick = [this, mode]
        {
            // The radio group also clicks the button it turns off; only the one turned on acts.
            auto* engine = getShownEngine();
            if (engine == nullptr || ! typeAndRate.modeButtons[(size_t) mode]->getToggleState())
                return;
            // Comes before the engine changes, and after the test above so that the button being
            // turned off adds no step of its own.
            recordUndoStep (*this);
            engine->setArpeggiatorMode ((QFArpeggiatorMode) mode, true);
        };
}

void QFArpPanel::setUpSwitch (QFLayerSwitchButton& button)
{
    button.showIcon = false;
    button.fontHeightPercent = 35.0f;
    button.knobInsetPercent = 5.5f;
    button.onTextXPercent = 57.355f;
    button.addListener (this);
    addAndMakeVisible (button);
}

// Builds the button that chooses a layer and the switch that turns that layer's arpeggiator on and
// off. The buttons form a radio group, so choosing one releases the last; the switches are
// independent and act on their own layer even when another is shown.
void QFArpPanel::buildLayerRow (int layer)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText ("ARP " + juce::String (layer + 1));
    button->setClickingTogglesState (true);
    button->setRadioGroupId (layerRadioGroup);
    button->setTriggeredOnMouseDown (true);
    styleTextButton (*button, 43.0f);
    button->addListener (this);
    addAndMakeVisible (*button);
    layerButtons[(size_t) layer] = std::move (button);

    layerSwitches[(size_t) layer] = std::make_unique<QFLayerSwitchButton>();
    layerSwitches[(size_t) layer]->setClickingTogglesState (true);
    setUpSwitch (*layerSwitches[(size_t) layer]);
}

// The lane number doubles as the QFArpSequencerType value and picks the button, the row and the
// name alike. The lane the manager already holds starts out selected.
void QFArpPanel::buildLane (int lane)
{
    const auto type = (QFArpSequencerType) lane;
    const bool selected = arps.getCurrentSequencerType() == type;
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (QFMusicalVocabulary::arpRowNames[lane]);
    button->setToggleState (selected, juce::dontSendNotification);
    button->setTriggeredOnMouseDown (true);
    styleTextButton (*button, 41.0f);
    auto* raw = button.get();
    // Pressing the lane that is already on does nothing; otherwise the manager is asked for the
    // lane, and currentSequencerTypeChanged sets the toggles of all lanes together. The raw
    // pointer stays valid because the lambda lives inside the button it points to.
    button->onClick = [this, raw, type]
    {
        if (! raw->getToggleState())
            arps.setCurrentSequencerType (type);
    };
    addAndMakeVisible (*button);
    laneButtons[(size_t) lane] = std::move (button);

    rows[(size_t) lane] = std::make_unique<QFArpSequencer> (type, arps, selected);
    addAndMakeVisible (*rows[(size_t) lane]);
}

void QFArpPanel::buildStepCountBox()
{
    stepCountLook.fontHeightPercent = 37.0f;
    stepCountLook.editorTextColour = juce::Colours::white;
    stepCountLook.drawSquareCircle = true;
    stepCountLook.squareCircleInsetPercent = 18.0f;
    // A drag changes the value relative to where it began instead of jumping to the pointer.
    stepCountBox.setSliderSnapsToMousePosition (false);
    stepCountBox.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    stepCountBox.setRange (QFArpStepsSequencer::minCount, QFArpStepsSequencer::maxCount, 1.0);
    stepCountBox.setTextBoxIsEditable (true);
    stepCountBox.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    stepCountBox.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff25252f));
    stepCountBox.setLookAndFeel (&stepCountLook);
    // Recorded at the start of a drag: doing it in onValueChange would add an undo step for each
    // count passed on the way.
    stepCountBox.onDragStart = [this] { recordUndoStep (*this); };
    stepCountBox.onValueChange = [this]
    {
        if (auto* engine = getShownEngine())
            engine->setSequencerLength (juce::roundToInt (stepCountBox.getValue()), true);
    };
    addAndMakeVisible (stepCountBox);
}

//==============================================================================
void QFArpPanel::bind (QFState& state)
{
    // Set before the refresh calls below, which would return at once or find no engine while
    // boundState is null.
    boundState = &state;
    arpActiveChanged (false);
    currentArpEnginePanelChanged (arps.getCurrentArpEnginePanel());
    arpPatternCopied();
    joinListeners (state);
    // The animator is shared and may call after this panel is gone, so the callback holds a
    // SafePointer, which turns null when the component is deleted.
    juce::Component::SafePointer<QFArpPanel> safeThis (this);
    animator->animate (this,
                       [safeThis]
                       {
                           if (safeThis != nullptr)
                               safeThis->animationStep();
                           return true;
                       });
}

void QFArpPanel::unbind()
{
    if (boundState == nullptr)
        return;
    leaveListeners();
    boundState = nullptr;
}

void QFArpPanel::joinListeners (QFState& state)
{
    // Joins every layer, not just the shown one, so that each layer's switch follows its engine
    // and choosing another layer needs no new registration.
    for (int layer = 0; layer < numLayers; ++layer)
    {
        auto& model = state.getLayer (layer);
        // Removing first keeps a single registration when bind is called again with the same
        // state.
        model.listeners.remove (this);
        model.listeners.add (this);
        model.getArpEngine().shownListeners.remove (this);
        model.getArpEngine().shownListeners.add (this);
    }
}

void QFArpPanel::leaveListeners()
{
    for (int layer = 0; layer < numLayers; ++layer)
    {
        auto& model = boundState->getLayer (layer);
        model.listeners.remove (this);
        model.getArpEngine().shownListeners.remove (this);
    }
}

QFArpEngine* QFArpPanel::getShownEngine() const
{
    if (boundState == nullptr)
        return nullptr;
    // The manager's panel value is used as the layer index. It is looked up on each call, so the
    // result follows the chosen layer.
    return &boundState->getLayer ((int) arps.getCurrentArpEnginePanel()).getArpEngine();
}

//==============================================================================
void QFArpPanel::layerChanged()
{
    if (boundState == nullptr)
        return;
    // The enabled value is a number used as a switch: 0.5 and above counts as on. The layer
    // buttons and layer switches are left out of the hiding below, so another layer can still be
    // chosen while a disabled one is shown.
    const bool shown = boundState->getLayer ((int) arps.getCurrentArpEnginePanel()).enabled.getValue() >= 0.5f;
    for (auto* child :
         std::initializer_list<juce::Component*> { &typeAndRate, &patternController, &stepsSequencer, &copyButton,
                                                   &pasteButton, &stepCountBox, &sequencerSwitch })
        child->setVisible (shown);
    for (int lane = 0; lane < numLanes; ++lane)
    {
        rows[(size_t) lane]->setVisible (shown);
        laneButtons[(size_t) lane]->setVisible (shown);
    }
}

// The flag is ignored and every layer's switch is read again, because the sender may be any
// layer's engine. Setting the toggles without notification keeps buttonClicked from writing the
// state back.
void QFArpPanel::arpActiveChanged (bool)
{
    if (boundState == nullptr)
        return;
    for (int layer = 0; layer < numLayers; ++layer)
    {
        auto& button = *layerSwitches[(size_t) layer];
        button.setToggleState (boundState->getLayer (layer).getArpEngine().isActive(), juce::dontSendNotification);
        button.startTimer (QFLayerSwitchButton::animationIntervalMs);
    }
    // The bound state was checked above, so getShownEngine can't return null here.
    typeAndRate.setArpActive (getShownEngine()->isActive());
}

void QFArpPanel::arpModeChanged (QFArpeggiatorMode)
{
    if (auto* engine = getShownEngine())
    {
        const int mode = (int) engine->getArpeggiatorMode();
        for (int i = 0; i < QFArpTypeAndRateComponent::numModes; ++i)
            typeAndRate.modeButtons[(size_t) i]->setToggleState (i == mode, juce::dontSendNotification);
    }
}

void QFArpPanel::arpSwingChanged (int)
{
    if (auto* engine = getShownEngine())
        typeAndRate.swingSlider.setValue (engine->getSwing(), juce::dontSendNotification);
}

void QFArpPanel::arpNoteLengthChanged (QFNoteLength)
{
    if (auto* engine = getShownEngine())
        typeAndRate.rateSlider.setValue ((int) engine->getArpeggiatorNoteLength(), juce::dontSendNotification);
}

void QFArpPanel::arpSequencerActiveChanged (bool)
{
    auto* engine = getShownEngine();
    if (engine == nullptr)
        return;
    const bool active = engine->isSequencerActive();
    sequencerSwitch.setToggleState (active, juce::dontSendNotification);
    sequencerSwitch.startTimer (QFLayerSwitchButton::animationIntervalMs);
    const float alpha = active ? 1.0f : inactiveAlpha;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Each row's flag is set before its alphas, and before arpSequencerLengthChanged below,
        // which skips rows whose flag is off.
        rows[(size_t) lane]->setSequencerActive (active);
        rows[(size_t) lane]->applyAlphas (engine->getSequencerLength());
        laneButtons[(size_t) lane]->setAlpha (alpha);
    }
    stepsSequencer.setSequencerActive (active);
    stepCountBox.setAlpha (alpha);
    // With the sequencer off the count isn't passed on from here, so currentArpEnginePanelChanged
    // calls the length handler itself.
    if (active)
        arpSequencerLengthChanged (engine->getSequencerLength());
}

void QFArpPanel::arpSequencerLengthChanged (int)
{
    auto* engine = getShownEngine();
    if (engine == nullptr)
        return;
    const int length = engine->getSequencerLength();
    stepCountBox.setValue (length, juce::dontSendNotification);
    for (auto& row : rows)
        if (row->isSequencerActive())
            row->applyAlphas (length);
    stepsSequencer.setStepCount (length);
}

//==============================================================================
void QFArpPanel::arpPatternCopied()
{
    // buttonClicked relies on this: with PASTE disabled while nothing is copied, a click can't
    // hand loadFromXml a null pattern.
    pasteButton.setEnabled (arps.getCopiedPattern() != nullptr);
}

void QFArpPanel::showSaveArpPanelChanged (bool show)
{
    // The dialog starts with the shown layer's own pattern name, filled in before it appears. An
    // unnamed pattern gives an empty field, since the "Untitled" text is added only by the pattern
    // bar.
    if (show)
        saveDialog.nameEditor.setText (arps.getCurrentPatternNames()[(size_t) arps.getCurrentArpEnginePanel()], true);
    saveDialog.setVisible (show);
    // Raised above the other children without taking the keyboard focus.
    if (show)
        saveDialog.toFront (false);
}

void QFArpPanel::currentArpEnginePanelChanged (QFArpEnginesPanels)
{
    if (boundState == nullptr)
        return;
    // These handlers ignore their arguments and read the shown engine, so empty values will do.
    arpModeChanged ({});
    arpNoteLengthChanged ({});
    arpSwingChanged (0);
    const int shown = (int) arps.getCurrentArpEnginePanel();
    // The IDs count layers from 1: panel 0 gives the rate label followed by a space and 1. They
    // must change with the panel, or the sliders would still carry the previous layer's ID.
    typeAndRate.rateSlider.setComponentID (QFTargetVocabulary::modulationTargetLabels.arpRateLayer + " "
                                           + juce::String (shown + 1));
    typeAndRate.swingSlider.setComponentID (QFTargetVocabulary::modulationTargetLabels.arpSwingLayer + " "
                                            + juce::String (shown + 1));
    for (int layer = 0; layer < numLayers; ++layer)
        layerButtons[(size_t) layer]->setToggleState (layer == shown, juce::dontSendNotification);
    for (auto& row : rows)
        row->refresh();
    arpActiveChanged (false);
    // Needed even though arpSequencerActiveChanged also updates the length, because it does so
    // only for an active sequencer. Without this call the box and the step row would keep the
    // previous layer's count when the sequencer is off.
    arpSequencerLengthChanged (0);
    arpSequencerActiveChanged (false);
    layerChanged();
    updateColours();
}

// Sets only the heights to aim for. The rows move towards them in later calls of animationStep,
// which lays the page out again while they move.
void QFArpPanel::currentSequencerTypeChanged (QFArpSequencerType lane)
{
    for (int i = 0; i < numLanes; ++i)
    {
        const bool selected = i == (int) lane;
        laneButtons[(size_t) i]->setToggleState (selected, juce::dontSendNotification);
        rows[(size_t) i]->setTargetHeightPercent (selected ? QFArpSequencer::expandedPercent
                                                           : QFArpSequencer::collapsedPercent);
        rows[(size_t) i]->setExpanded (selected);
    }
}

// Nothing happens while unbound. PASTE acts on the shown engine, whereas a layer switch acts on
// the engine of its own layer.
void QFArpPanel::buttonClicked (juce::Button* button)
{
    auto* engine = getShownEngine();
    if (engine == nullptr)
        return;
    if (button == &sequencerSwitch)
    {
        recordUndoStep (*this);
        return engine->setSequencerActive (sequencerSwitch.getToggleState(), true);
    }
    if (button == &copyButton)
        return arps.copyCurrentArpPattern();
    if (button == &pasteButton)
    {
        recordUndoStep (*this);
        return engine->loadFromXml (arps.getCopiedPattern(), true);
    }
    for (int layer = 0; layer < numLayers; ++layer)
    {
        // Only the manager is told; currentArpEnginePanelChanged does the refresh of the page.
        if (button == layerButtons[(size_t) layer].get())
            return arps.setCurrentArpEnginePanel ((QFArpEnginesPanels) layer);
        if (button == layerSwitches[(size_t) layer].get())
            return boundState->getLayer (layer).getArpEngine().setActive (button->getToggleState(), true);
    }
}

//==============================================================================
void QFArpPanel::animationStep()
{
    // The callback can still run after unbind, when the engine is null; the step is then -1, as it
    // is while the sequencer is off or nothing sounds.
    auto* engine = getShownEngine();
    const bool playing = engine != nullptr && engine->isSequencerActive() && engine->getSoundingCount() > 0;
    const int step = playing ? engine->getPlayingStep() : -1;
    for (auto& row : rows)
        row->setHighlightedStep (step);
    stepsSequencer.setPlayingStep (step);

    bool moved = false;
    // The call stands left of the || so that it runs for every row. With moved on the left, the
    // first moving row would keep the later ones from moving in that tick.
    for (auto& row : rows)
        moved = row->moveHeightTowardsTarget() || moved;
    if (moved)
        resized();
}

// Layer buttons and switches take their own layer's colour, while the controls of the shown engine
// take the shown layer's. It must run again when the shown layer changes, which
// currentArpEnginePanelChanged sees to as its last step.
void QFArpPanel::updateColours()
{
    typeAndRate.updateColours();
    const int shown = (int) arps.getCurrentArpEnginePanel();
    const auto colour = findCurrentPackColour (*this, (juce::uint8) shown);
    for (int layer = 0; layer < numLayers; ++layer)
    {
        const auto layerColour = findCurrentPackColour (*this, (juce::uint8) layer);
        colourTextButton (*layerButtons[(size_t) layer], layerColour);
        layerSwitches[(size_t) layer]->knobOnColour = layerColour;
        layerSwitches[(size_t) layer]->repaint();
    }
    for (auto& row : rows)
        row->setThumbColour (colour);
    for (auto& button : laneButtons)
        colourTextButton (*button, colour);
    stepsSequencer.setPlayingStepColour (colour);
    sequencerSwitch.knobOnColour = colour;
    sequencerSwitch.repaint();
}

void QFArpPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (QFColours::panelBackground));
}

void QFArpPanel::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    saveDialog.setBounds (getLocalBounds());
    typeAndRate.setBounds ((int) (0.005f * w), 0, juce::jmin (getWidth(), (int) (0.25f * w)), getHeight());

    const int switchWidth = (int) (0.0913083f * w), switchHeight = (int) (0.0539249f * h);
    for (int layer = 0; layer < numLayers; ++layer)
    {
        // One column per quarter of the width. At a width of 1000, layer 2 has its button at x 544
        // (44.58 + 500, cut to a whole number) and its switch at 640.
        const int x = (int) (0.0445794f * w + layer * 0.25f * w);
        layerButtons[(size_t) layer]->setBounds (x, (int) (0.0828972f * h), switchWidth, switchHeight);
        layerSwitches[(size_t) layer]->setBounds ((int) (x + 0.0965421f * w), (int) (0.0828972f * h), switchWidth,
                                                  switchHeight);
    }

    // The sequencer area starts just right of typeAndRate, and its margins scale with its own
    // width, not the page's. For a page of 1000 by 1000, x0 is about 265, width 715, m 28 and v
    // 30.
    const int x0 = (int) (0.265f * w);
    const int width = (int) (0.98f * w - x0);
    const int m = (int) (0.04f * width);
    const int v = (int) (0.04f * width + 0.002f * h);
    patternController.setBounds (x0 + v, (int) (0.2f * h), (int) (0.3315f * w), (int) (0.0567f * h));
    sequencerSwitch.setBounds ((int) (0.6567f * w), (int) (0.2028f * h), switchWidth, switchHeight);
    copyButton.setBounds (getLocalBounds().getProportion (juce::Rectangle<float> (0.8685f, 0.19f, 0.0539f, 0.0767f)));
    pasteButton.setBounds (getLocalBounds().getProportion (juce::Rectangle<float> (0.9139f, 0.19f, 0.0539f, 0.0767f)));

    const int laneHeight = (int) (0.05f * h);
    const int stepRowY = (int) (0.31f * h);
    stepCountBox.setBounds ((int) (x0 - 0.012f * width), stepRowY, (int) (m + 0.012f * width), laneHeight);
    stepsSequencer.setBounds (x0 + m, stepRowY, width - 2 * m, laneHeight);
    layOutRows (getLocalBounds().withTop (stepRowY + laneHeight), x0, width, v, laneHeight);
}

// Stacks a button and a row for each lane, carrying y downwards. With a height of 1000, laneHeight
// 50 and an area starting at 360, the first button sits at 375; a row at 20 percent follows at
// 430, 200 high, and the next button starts at 645.
void QFArpPanel::layOutRows (juce::Rectangle<int> area, int x0, int width, int v, int laneHeight)
{
    const float h = (float) getHeight();
    const int gap = (int) (0.015f * h), smallGap = (int) (0.005f * h);
    int y = area.getY() + gap;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Clamped to the space left, and to zero once y passes the bottom edge, so a lane that
        // doesn't fit gets an empty widget, not a negative height.
        const int buttonHeight = juce::jmax (0, juce::jmin (laneHeight, getHeight() - y));
        laneButtons[(size_t) lane]->setBounds (x0 + v, y, juce::jmin (width - 2 * v, (int) (0.08f * getWidth())),
                                               buttonHeight);
        y += buttonHeight + smallGap;
        const int rowHeight =
            juce::jmax (0, juce::jmin ((int) (rows[(size_t) lane]->getHeightPercent() * h / 100.0f), getHeight() - y));
        rows[(size_t) lane]->setBounds (x0, y, width, rowHeight);
        y += rowHeight + gap;
    }
}
