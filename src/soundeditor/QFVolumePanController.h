#pragma once

#include "editor/QFHorizontalSliderLAF.h"
#include "editor/QFHorizontalWithCentredThumbSliderLAF.h"
#include "editor/QFSlider.h"
#include "editor/QFSliderComponent.h"
#include "model/QFLayer.h"
#include "soundeditor/QFMeter.h"

#include <memory>
#include <vector>

class QFState;

namespace qfl
{
class Animator;
}

/** The "VOLUME" and "PAN" sliders of a layer strip with the layer's meter between them. They edit
    the volume/pan stage of the layer's effects stack (of every linked layer while the layer is
    linked), follow the stored values, show where modulation moves them and, while the XY pad
    drives the layer, show the pad's gain on the volume bar. Message thread only. */
class QFVolumePanController : public juce::Component, public QFLayer::Listener
{
public:
    static constexpr double volumeMidPoint = 0.3;
    static constexpr double defaultVolume = 0.75;
    static constexpr double sliderInterval = 0.001;
    static constexpr float modulationDotYPercent = 66.6f;
    static constexpr float panModulationDotXPercent = 2.0f;
    static constexpr float marginPercentOfWidth = 4.8f;
    static constexpr float panOverhangPercentOfWidth = 1.2f;
    static constexpr juce::uint8 buttonBackColourIndex = 6;

    QFVolumePanController();
    ~QFVolumePanController() override;

    void bind (QFState& state, QFLayer& layer);
    /** Leaves the layer and the animator and drops the value handlers. Nothing when unbound. */
    void unbind();
    QFLayer* getLayer() const noexcept { return layer; }

    void layerChanged() override;
    void updateColours();
    /** Runs at every animator tick while bound: the XY pad gain and the modulation dots. */
    void updateModulationDisplay();

    void resized() override;

    /** The inner slider value in whole percent of the volume bar (skew applied). */
    int getVolumePercent (double value) { return volumeSlider->getValuePercent (value); }

    std::unique_ptr<QFHorizontalSliderLAF> volumeLookAndFeel;
    std::unique_ptr<QFHorizontalWithCentredThumbSliderLAF> panLookAndFeel;
    std::unique_ptr<QFSliderComponent> volumeSlider;
    std::unique_ptr<QFSlider> panSlider;
    std::unique_ptr<QFMeter> meter;

private:
    using StageParameter = QFParameterRanged<float>;

    void installHandlers();
    void applyToEditedLayers (double sliderValue, StageParameter& (*parameterOf) (QFLayer&) );
    static void showModulation (juce::Component& target, const std::optional<std::vector<float>>& values);

    QFState* state = nullptr;
    QFLayer* layer = nullptr;
    std::shared_ptr<qfl::Animator> animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFVolumePanController)
};
