#pragma once

#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoice.h"
#include "model/QFLayerRenderer.h"
#include "model/QFSynthesiser.h"
#include "support/RenderFixture.h"
#include "support/SampleFolder.h"

#include <cmath>
#include <vector>

namespace testsupport
{
/** An instance at 44.1 kHz whose live layers play generated recordings through the model, as the
    host's buses see it. Master and layer volumes stand at 1, so a voice's gain reaches the outputs
    unchanged. */
class PlayingFixture
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    PlayingFixture()
    {
        RenderFixture::prepareForMeasuring (state());
        for (int index = 0; index < QFState::numLayers; ++index)
            layer (index).getEffects().getVolumePanState().volume.setStoredValue (1.0f);
        // Preparing again makes every gain stage start at its new value instead of ramping to it.
        rendering.processor.prepareToPlay (sampleRate, blockSize);
    }

    QFState& state() { return rendering.live(); }
    QFLayer& layer (int index = 0) { return state().getLayer (index); }
    QFSynthesiser& synthesiser (int index = 0) { return layer (index).getRenderer().getSynthesiser(); }
    QFMidiManager& midiManager() { return rendering.manager().getMidiManager(); }

    /** A sound on keys [keys.start, keys.end) at root note root that plays file unshifted there. */
    static QFSoundDescription describe (const juce::File& file, juce::Range<int> keys, int root)
    {
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        description.keyRange = keys;
        description.lowKey = keys.getStart();
        description.rootNote = root;
        description.repitchMode = QFRepitchMode::legacy;
        return description;
    }

    QFSamplerSound& addSound (const QFSoundDescription& description, int layerIndex = 0, int roundRobinLayer = 0)
    {
        auto& target = layer (layerIndex);
        target.addSound (description, 0, roundRobinLayer, false);
        return *target.sounds.back();
    }

    /** A constant recording, long enough for every test here. */
    juce::File constant (float level, int numSamples = 1 << 16)
    {
        return samples.writeConstant ("constant" + juce::String (numFiles++) + ".wav", level, numSamples, sampleRate);
    }

    juce::File sine (double frequency, double fileRate = sampleRate, int numSamples = 1 << 16)
    {
        return samples.writeSine ("sine" + juce::String (numFiles++) + ".wav", frequency, 0.5f, numSamples, fileRate);
    }

    /** Renders numSamples with the events at their sample positions (all within the first block). */
    void render (int numSamples, const juce::MidiBuffer& events = {})
    {
        main.setSize (2, 0);
        for (auto& bus : layerBuses)
            bus.setSize (2, 0);

        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (blockSize, numSamples - done);
            juce::MidiBuffer midi;
            midi.addEvents (events, done, n, -done);
            rendering.render (n, midi);
            append (main, rendering.main, n);
            for (size_t bus = 0; bus < layerBuses.size(); ++bus)
                append (layerBuses[bus], rendering.layerBuffers[bus], n);
            done += n;
        }
    }

    void play (const juce::MidiMessage& message, int numSamples = blockSize)
    {
        juce::MidiBuffer events;
        events.addEvent (message, 0);
        render (numSamples, events);
    }

    static juce::MidiMessage noteOn (int note, juce::uint8 velocity = 127, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, velocity);
    }

    static juce::MidiMessage noteOff (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

    int activeVoices (int layerIndex = 0)
    {
        int count = 0;
        for (int i = 0; i < QFSynthesiser::numVoices; ++i)
            count += synthesiser (layerIndex).getSamplerVoice (i).isVoiceActive() ? 1 : 0;
        return count;
    }

    /** The sounds of the active voices, in voice order. */
    std::vector<const QFSamplerSound*> soundingSounds (int layerIndex = 0)
    {
        std::vector<const QFSamplerSound*> sounds;
        for (int i = 0; i < QFSynthesiser::numVoices; ++i)
            if (auto& voice = synthesiser (layerIndex).getSamplerVoice (i); voice.isVoiceActive())
                sounds.push_back (voice.getSound());
        return sounds;
    }

    /** The frequency of a periodic signal from its rising zero crossings, interpolated between
        samples. */
    static double frequencyOf (const float* samples, int numSamples, double rate = sampleRate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = 1; i < numSamples; ++i)
        {
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                const double at = (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
                if (crossings++ == 0)
                    first = at;
                last = at;
            }
        }
        return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
    }

    static float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
    {
        return buffer.getMagnitude (channel, start, numSamples);
    }

    static bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;
        return true;
    }

    RenderFixture rendering { sampleRate, blockSize };
    SampleFolder samples;
    /** The last render's main output and layer outputs. */
    juce::AudioBuffer<float> main;
    std::array<juce::AudioBuffer<float>, QFState::numLayers> layerBuses;

private:
    static void append (juce::AudioBuffer<float>& collected, const juce::AudioBuffer<float>& block, int n)
    {
        const int start = collected.getNumSamples();
        collected.setSize (2, start + n, true, false, false);
        for (int channel = 0; channel < 2; ++channel)
            collected.copyFrom (channel, start, block, channel, 0, n);
    }

    int numFiles = 0;
};
} // namespace testsupport
