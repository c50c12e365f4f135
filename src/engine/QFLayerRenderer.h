#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

class QFLayer;
class QFManager;
class QFModulationManager;
class QFXYPadEngine;
class QFSamplerSound;

/** Turns a layer's MIDI into its sound: chord engine, arpeggiator, both synthesisers and the
    layer's effects stack.

    Least form: no voices yet. Until they exist a constant stand-in signal can be set, which the
    renderer adds to every block it renders whether notes play or not (as an effect tail would), so
    that what sits above the renderer (the state's ramps, the model's fades, the layer outputs) can
    be measured. The XY pad weight is applied to it through its 10 ms ramp, as the real renderer
    applies it to the layer's output. The renderer's own issue replaces this form and the stand-in
    with it. */
class QFLayerRenderer
{
public:
    static constexpr double layerGainRampSeconds = 0.01;

    QFLayerRenderer (QFLayer& layer, QFManager& manager, QFModulationManager* modulationManager, QFXYPadEngine* xyPad);

    void prepareToPlay (double sampleRate, int blockSize);
    /** Audio thread: adds the layer's sound for one sub-block into buffer. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    /** Stops every voice at once, without release. */
    void stopAllVoices();
    /** Makes the renderer let go of sounds about to be destroyed: every voice that plays one of
        them stops at once (no tail), the preview slot is emptied when it holds one, and the
        synthesisers forget a last-triggered sound among them. The caller holds the processor's
        callback lock, and destroys the sounds only afterwards. (No voices exist in this form.) */
    void stopVoicesOfSounds (const std::vector<QFSamplerSound*>& sounds);

    void setStandInSignal (float level) noexcept { standInLevel.store (level, std::memory_order_relaxed); }

private:
    /** Aims the weight ramp at the XY pad's current weight for this layer. */
    void followXYPadWeight();

    QFLayer& layer;
    QFManager& manager;
    QFModulationManager* modulationManager;
    QFXYPadEngine* xyPad;
    std::atomic<float> standInLevel { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> layerGain { 1.0f }; // the XY pad weight
};
