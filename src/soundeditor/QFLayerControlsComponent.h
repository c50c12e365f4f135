#pragma once

#include "editor/QFHorizontalSliderLAF.h"
#include "editor/QFHorizontalWithCentredThumbSliderLAF.h"
#include "editor/QFPentaSelector.h"
#include "editor/QFSlider.h"
#include "editor/QFTextButton.h"
#include "editor/QFVoiceModeSelector.h"
#include "model/QFLayer.h"
#include "soundeditor/QFEnvelopeController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class QFState;

/** One layer's column of the controls page: voice mode, glide, transpose, octave, fine tune and
    the amplitude envelope. Edits reach every linked layer while the layer is linked; a refresh
    from the layer never writes back. While the layer is off the column shows only the "fx_off"
    image, and a click on it switches the layer on. Message thread only. */
class QFLayerControlsComponent : public juce::Component, public QFLayer::Listener, private juce::Timer
{
public:
    static constexpr int modulationIntervalMs = 41;
    static constexpr int lastLayerIndex = 3;

    QFLayerControlsComponent();
    ~QFLayerControlsComponent() override;

    /** Listens to the layer (once), installs the handlers, binds the envelope and refreshes. */
    void bind (QFState& state, QFLayer& layer);
    /** Stops the modulation poll, leaves the layer and drops the handlers; nothing when unbound. */
    void unbind();
    /** Takes the layer colour of the current pack as the thumb and highlight colour. */
    void updateColours();
    /** Refreshes every control from the layer without writing anything back. */
    void layerChanged() override;

    QFState* getState() const noexcept { return state; }
    QFLayer* getLayer() const noexcept { return layer; }
    bool isOctaveModulated() const noexcept { return octaveModulated; }
    juce::Rectangle<float> getOctaveMarksArea() const noexcept { return octaveMarksArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The modulation poll: the marks of transpose, octave and fine tune. */
    void timerCallback() override;

    std::unique_ptr<QFHorizontalWithCentredThumbSliderLAF> centredSliderLAF;
    std::unique_ptr<QFHorizontalSliderLAF> sliderLAF;
    std::unique_ptr<QFEnvelopeController> envelope;
    std::unique_ptr<QFSlider> fineTuneSlider;
    /** The octave: five buttons, "-24" .. "24". */
    std::unique_ptr<QFPentaSelector> octaveSelector;
    std::unique_ptr<QFSlider> glideSlider;
    std::unique_ptr<QFSlider> transposeSlider;
    /** Covers the column while the layer is off. */
    std::unique_ptr<QFTextButton> fxButton;
    std::unique_ptr<QFVoiceModeSelector> voiceModeSelector;

private:
    void installHandlers();
    void installSliderHandlers (QFSlider& slider, void (*write) (QFLayer&, double));
    void removeHandlers();
    /** Writes to every layer the edit reaches and tells each one. */
    void writeToEditedLayers (const std::function<void (QFLayer&)>& write);
    void showControls (bool layerOn);
    void paintOctaveMarks (juce::Graphics& g);
    void paintLayerOff (juce::Graphics& g);

    QFState* state = nullptr;
    QFLayer* layer = nullptr;
    bool octaveModulated = false;
    std::vector<float> octaveModulationValues;
    juce::Rectangle<float> octaveMarksArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLayerControlsComponent)
};
