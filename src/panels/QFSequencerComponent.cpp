/*
 * Shows the selected engine's sequencer steps as bars and turns presses and drags into step
 * values. The bars only display: refreshSliders copies the engine's values into them, while editAt
 * writes to the engine. The engine is looked up through the state on each use, and a null state,
 * before bind or after unbind, makes the handlers return early. While the timer runs, its ticks
 * follow the engine's cycle position and move the highlight.
 */
#include "panels/QFSequencerComponent.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "model/QFState.h"
#include "performance/QFModulationEngine.h"

#include <cmath>

QFSequencerComponent::QFSequencerComponent()
{
    for (auto& slider : sliders)
    {
        slider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
        slider->setRange (0.0, 1.0, 0.001);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        slider->setLookAndFeel (&sliderLookAndFeel);
        // The bars let the mouse through to this component, so one drag can cross several steps.
        slider->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*slider);
    }
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

QFSequencerComponent::~QFSequencerComponent()
{
    unbind();
    // The bars point to sliderLookAndFeel, so they are destroyed while it still exists.
    for (auto& slider : sliders)
        slider.reset();
}

void QFSequencerComponent::bind (QFState& newState)
{
    state = &newState;
    refreshSliders();
    setVisible (selectedEngine()->getSelectedShapeType() == QFModulationShapeTypes::sequence);
}

void QFSequencerComponent::unbind()
{
    stopTimer();
    state = nullptr;
}

QFModulationEngine* QFSequencerComponent::selectedEngine() const
{
    return state == nullptr ? nullptr : &state->getEngine (state->getSelectedEngine());
}

void QFSequencerComponent::refreshSliders()
{
    auto* engine = selectedEngine();
    if (engine == nullptr)
        return;
    const int steps = engine->getSequencerLenghtStepsNumber();
    for (int k = 0; k < numSliders; ++k)
    {
        sliders[(size_t) k]->setValue (engine->getSequencerStepValue (k), juce::dontSendNotification);
        sliders[(size_t) k]->setVisible (k < steps);
    }
    resized();
}

void QFSequencerComponent::resized()
{
    auto* engine = selectedEngine();
    const int n = engine == nullptr ? 0 : engine->getSequencerLenghtStepsNumber();
    if (n == 0)
        return;
    const auto column = juce::jmax (0.0f, (float) getWidth() / (float) n);
    auto x = 0.0f, rest = (float) getWidth();
    for (int k = 0; k < n; ++k)
    {
        // Rounding the running edge, not the width, makes neighbours meet without gaps: width 100
        // with 3 steps gives edges 0, 33, 67 and 100.
        const auto x0 = juce::roundToInt (x);
        const auto advance = juce::jmin (rest, column);
        x += advance;
        rest -= advance;
        sliders[(size_t) k]->setBounds (x0, 0, juce::roundToInt (x) - x0, getHeight());
    }
}

void QFSequencerComponent::mouseDown (const juce::MouseEvent& event)
{
    if (state == nullptr)
        return;
    // Recorded before the first write and not in mouseDrag, so a whole drag is one undo step.
    recordUndoStep (*this);
    editAt (event.position);
}

void QFSequencerComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (state != nullptr)
        editAt (event.position);
}

void QFSequencerComponent::editAt (juce::Point<float> position)
{
    auto& engine = *selectedEngine();
    const int n = engine.getSequencerLenghtStepsNumber();
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (n <= 0 || w <= 0.0f || h <= 0.0f)
        return;
    // The clamps keep a drag that leaves the component on the nearest step and value. With 16
    // steps at width 320, x = 50 is step 2; at height 100, y = 25 gives 0.75.
    const auto step = juce::jlimit (0, n - 1, (int) std::floor (position.x / (w / (float) n)));
    const auto value = juce::jlimit (0.0f, 1.0f, (h - position.y) / h);
    engine.setSequencerStepValue (step, value);
}

void QFSequencerComponent::repaintStep (int step)
{
    if (step >= 0 && step < numSliders)
        repaint (sliders[(size_t) step]->getBounds());
}

void QFSequencerComponent::timerCallback()
{
    auto* engine = selectedEngine();
    // The old step is repainted before playingStep changes, or its highlight would stay on screen.
    repaintStep (playingStep);
    if (! isTimerRunning() || engine == nullptr || engine->isBypassAllActive())
    {
        playingStep = -1;
        return;
    }
    // With 16 steps, a cycle position of 0.5 gives step 8.
    playingStep = (int) ((float) engine->getSequencerLenghtStepsNumber() * engine->getCyclePosition());
    repaintStep (playingStep);
}

void QFSequencerComponent::paintOverChildren (juce::Graphics& g)
{
    auto* engine = selectedEngine();
    // Checked again here because a repaint can come after the timer stopped but before playingStep
    // was reset.
    if (playingStep < 0 || playingStep >= numSliders || ! isTimerRunning() || engine == nullptr
        || engine->isBypassAllActive())
        return;
    g.setColour (juce::Colour (highlightColour));
    g.fillRect (sliders[(size_t) playingStep]->getBounds());
}
