#pragma once

#include "effects/QFEffectsStack.h"
#include "engine/QFLayerRenderer.h"
#include "processor/QFLayer.h"
#include "processor/QFManager.h"
#include "processor/QFModel.h"
#include "processor/QFProcessor.h"
#include "processor/QFState.h"

#include <array>
#include <memory>

namespace testsupport
{
/** An instance whose model is rendered block by block into a stereo main buffer and four stereo
    layer buffers, as the processor does with the host's buses. Until the voices exist, a layer's
    sound is its renderer's constant stand-in signal. */
class RenderFixture
{
public:
    explicit RenderFixture (double sampleRate = 44100.0, int blockSize = 512) : blockSize (blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        for (auto& layerBuffer : layerBuffers)
            layerBuffer.setSize (2, blockSize);
    }

    QFManager& manager() { return processor.getManager(); }
    QFModel& model() { return manager().getModel(); }
    QFState& live() { return model().getLiveState(); }

    /** A new live-mode state whose layer sounds at the given level, at master volume 1. */
    std::unique_ptr<QFState> makeState (float layer0Level)
    {
        auto state = std::make_unique<QFState> (manager(), QFState::liveMode);
        prepareForMeasuring (*state);
        state->getLayer (0).getRenderer().setStandInSignal (layer0Level);
        return state;
    }

    /** Master volume 1 and pan centre, so a layer's level reaches the output unchanged. */
    static void prepareForMeasuring (QFState& state)
    {
        state.getMasterEffects().getVolumePanState().volume.setStoredValue (1.0f);
    }

    /** Renders one block of n samples (n up to the prepared block size) with the given MIDI. */
    void render (int n, juce::MidiBuffer midi = {})
    {
        main.setSize (2, n, false, false, true);
        main.clear();
        QFLayerViews views {};
        for (size_t layer = 0; layer < layerBuffers.size(); ++layer)
        {
            layerBuffers[layer].setSize (2, n, false, false, true);
            layerBuffers[layer].clear();
            views[layer] = &layerBuffers[layer];
        }
        model().process (main, midi, views);
    }

    /** Renders numSamples in blocks and returns channel 0 of the main output (and of a layer's). */
    std::vector<float> renderSamples (int numSamples, int layerToCollect = -1)
    {
        std::vector<float> collected;
        while ((int) collected.size() < numSamples)
        {
            const int n = std::min (blockSize, numSamples - (int) collected.size());
            render (n);
            const auto& source = layerToCollect < 0 ? main : layerBuffers[(size_t) layerToCollect];
            collected.insert (collected.end(), source.getReadPointer (0), source.getReadPointer (0) + n);
        }
        return collected;
    }

    QFProcessor processor;
    const int blockSize;
    juce::AudioBuffer<float> main { 2, 512 };
    std::array<juce::AudioBuffer<float>, 4> layerBuffers;
};
} // namespace testsupport
