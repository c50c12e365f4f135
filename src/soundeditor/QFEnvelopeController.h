#pragma once

#include "editor/QFHorizontalSliderLAF.h"
#include "editor/QFSlider.h"
#include "model/QFLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QFState;
namespace qfl
{
class Animator;
}

/** A layer's amplitude envelope as four stacked bars, "ATTACK", "DECAY", "SUSTAIN" and "RELEASE".
    A drag records one undo step at its start; every value it passes is written to the layer (and
    to every linked layer while the layer is linked). Refreshing from the layer never writes back.
    Shows where modulation moves each value. Message thread only. */
class QFEnvelopeController : public juce::Component, public QFLayer::Listener
{
public:
    /** Values at the middle of the travel of the attack and decay bars. */
    static constexpr double attackMidPoint = 0.2;
    static constexpr double decayMidPoint = 0.2;
    static constexpr double releaseMidPoint = 0.15;
    static constexpr double sliderInterval = 0.0001;
    static constexpr int modulationIntervalMs = 20;

    QFEnvelopeController();
    ~QFEnvelopeController() override;

    void bind (QFState& state, QFLayer& layer);
    /** Leaves the layer and the animator and drops the value handlers; nothing when unbound. */
    void unbind();
    void updateColours();
    /** Sets each bar to its parameter's stored value without any change notification. */
    void layerChanged() override;
    /** Shows on each bar whether and where a modulation link moves it. */
    void updateModulationDisplay();

    QFLayer* getLayer() const noexcept { return layer; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<QFHorizontalSliderLAF> sliderLAF;
    std::unique_ptr<QFSlider> attackSlider, decaySlider, sustainSlider, releaseSlider;

private:
    using Parameter = QFParameterRangedNorm<float>;
    struct Bar;
    std::array<Bar, 4> bars() const;

    void writeToEditedLayers (Parameter QFSoundParameters::*parameter, double value);

    QFState* state = nullptr;
    QFLayer* layer = nullptr;
    std::shared_ptr<qfl::Animator> animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEnvelopeController)
};
