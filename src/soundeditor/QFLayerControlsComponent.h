#pragma once

#include "editor/QFPentaSelector.h"
#include "editor/QFSlider.h"
#include "editor/QFTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QFState;
class QFLayer;

/** One layer's column of the controls page: glide, transpose, the octave selector, fine tune and
    the amplitude envelope. This column keeps the places and the controls that the editor's context
    menu looks for; its controls are not yet connected to the layer. Message thread only. */
class QFLayerControlsComponent : public juce::Component
{
public:
    /** The four envelope bars, top to bottom. */
    class EnvelopeController : public juce::Component
    {
    public:
        EnvelopeController();
        void resized() override;

        std::unique_ptr<QFSlider> attackSlider, decaySlider, sustainSlider, releaseSlider;
    };

    QFLayerControlsComponent();
    ~QFLayerControlsComponent() override;

    /** Leaves any layer it was bound to, then shows this one. */
    void bind (QFState& state, QFLayer& layer);
    /** Forgets the state and the layer. */
    void unbind();
    /** Takes the layer colour of the current pack as the thumb colour of its controls. */
    void updateColours();

    QFState* getState() const noexcept { return state; }
    QFLayer* getLayer() const noexcept { return layer; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<EnvelopeController> envelope;
    std::unique_ptr<QFSlider> fineTuneSlider;
    /** The octave: five buttons, "-24" .. "24". */
    std::unique_ptr<QFPentaSelector> octaveSelector;
    std::unique_ptr<QFSlider> glideSlider;
    std::unique_ptr<QFSlider> transposeSlider;

private:
    QFState* state = nullptr;
    QFLayer* layer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLayerControlsComponent)
};
