#pragma once

#include "panels/QFSequencerComponent.h"
#include "performance/QFModulationEngine.h"

#include <memory>

class QFState;
class QFModulationEngine;

/** One cycle of the selected modulation engine's shape with a cursor at its current position,
    repainted every 30 ms while it shows; for the step sequence it shows the step editor instead. */
class QFModulationWaveformComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 30;

    QFModulationWaveformComponent();
    ~QFModulationWaveformComponent() override;

    void bind (QFState& newState);
    void unbind();
    /** Follows the selected engine's shape and sequence: which of the two modes runs. */
    void updateView();

    /** The shape's outline in a rectangle of that size (empty for the step sequence). */
    static juce::Path createShapePath (QFModulationShapeTypes shape, float width, float height);

    QFSequencerComponent& getSequencer() noexcept { return *sequencer; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    QFModulationEngine* selectedEngine() const;
    void paintBackground (juce::Graphics& g) const;

    QFState* state = nullptr;
    std::unique_ptr<QFSequencerComponent> sequencer;
    bool idleRepainted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFModulationWaveformComponent)
};
