#pragma once

#include "effects/QFEffectsStack.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/SampleFolder.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

namespace testsupport
{
/** An instance whose model is rendered block by block into a stereo main buffer and four stereo
    layer buffers, as the processor does with the host's buses.

    A layer can be made to sound at a constant level: it plays a held note on a recording that holds
    that value throughout, at full velocity, volume and layer volume, so that the level reaches the
    layer's output unchanged and what the state and the model do to it can be measured exactly. */
class RenderFixture
{
public:
    /** Each layer plays its constant on its own note, so a note-on reaches one layer's sound only;
        none of them is the model's audition note (60). */
    static constexpr int firstConstantNote = 64;
    /** Long enough for every test that holds a constant (one and a half seconds and more). */
    static constexpr int constantLength = 1 << 16;
    /** Renders past the recording's fade-in before the level is relied upon. */
    static constexpr int settleSamples = 256;

    explicit RenderFixture (double sampleRate = 44100.0, int blockSize = 512)
        : sampleRate (sampleRate), blockSize (blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        for (auto& layerBuffer : layerBuffers)
            layerBuffer.setSize (2, blockSize);
    }

    QFManager& manager() { return processor.getManager(); }
    QFModel& model() { return manager().getModel(); }
    QFState& live() { return model().getLiveState(); }

    /** A new live-mode state, prepared, whose layer 0 sounds at the given level, at master volume 1. */
    std::unique_ptr<QFState> makeState (float layer0Level)
    {
        auto state = std::make_unique<QFState> (manager(), QFState::liveMode);
        state->prepare (sampleRate, blockSize);
        prepareForMeasuring (*state);
        playConstant (*state, 0, layer0Level);
        return state;
    }

    /** Master volume 1 and pan centre, so a layer's level reaches the output unchanged. */
    static void prepareForMeasuring (QFState& state)
    {
        state.getMasterEffects().getVolumePanState().volume.setStoredValue (1.0f);
    }

    /** Makes a layer of a prepared state sound at a constant level from now on. Its note starts and
        settles through the layer's own renderer (the rest of the state does not move), so the
        level stands from the next rendered sample. */
    void playConstant (QFState& state, int layerIndex, float level)
    {
        auto& layer = state.getLayer (layerIndex);
        const int note = firstConstantNote + layerIndex;
        layer.addSound (describeConstant (level, note), 0, 0, false);
        layer.getEffects().getVolumePanState().volume.setStoredValue (1.0f);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        juce::AudioBuffer<float> scratch (2, QFState::maxSubBlockLength);
        const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
        for (int done = 0; done < settleSamples; done += QFState::maxSubBlockLength)
        {
            scratch.clear();
            layer.getRenderer().processBlock (scratch, midi);
            midi.clear();
        }
    }

    /** A sound on one key that plays the constant recording of level unshifted. */
    QFSoundDescription describeConstant (float level, int note)
    {
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (constantRecording (level).getFullPathName()), 120 });
        description.keyRange = { note, note + 1 };
        description.lowKey = note;
        description.rootNote = note;
        description.repitchMode = QFRepitchMode::legacy;
        return description;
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
    const double sampleRate;
    const int blockSize;
    juce::AudioBuffer<float> main { 2, 512 };
    std::array<juce::AudioBuffer<float>, 4> layerBuffers;

private:
    /** One recording per level, written at the fixture's rate so that it plays unresampled. */
    juce::File constantRecording (float level)
    {
        auto& file = constantRecordings[level];
        if (file == juce::File())
            file = samples.writeConstant ("constant" + juce::String (constantRecordings.size()) + ".wav", level,
                                          constantLength, sampleRate);
        return file;
    }

    SampleFolder samples;
    std::map<float, juce::File> constantRecordings;
};
} // namespace testsupport
