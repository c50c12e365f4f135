#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** An audio buffer whose samples lie inside the object itself rather than in a separate block on
    the heap, so that they are allocated with their owner (see QFLargePageObject) and sit next to
    the rest of its state. Its size is fixed; it starts silent. */
template <int numChannels, int numSamples>
class QFFixedAudioBuffer
{
public:
    QFFixedAudioBuffer() : buffer (pointChannels(), numChannels, numSamples) { buffer.clear(); }

    juce::AudioBuffer<float>& get() noexcept { return buffer; }
    const juce::AudioBuffer<float>& get() const noexcept { return buffer; }

private:
    float* const* pointChannels() noexcept
    {
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel] = samples[channel];
        return channels;
    }

    float samples[numChannels][numSamples];
    float* channels[numChannels];
    juce::AudioBuffer<float> buffer;

    JUCE_DECLARE_NON_COPYABLE (QFFixedAudioBuffer)
};
