#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** An audio buffer whose samples lie inside the object itself rather than in a separate block on
    the heap, so that they are allocated with their owner (see QFLargePageObject) and sit next to
    the rest of its state. Its size is fixed. It starts silent, or, made with unwritten, holding
    whatever its memory held: for a buffer whose every sample is written before it is read, so that
    making it writes none of its memory (a voice's buffers are most of its size, and voices are
    made by the hundred with every instance and state). */
template <int numChannels, int numSamples>
class QFFixedAudioBuffer
{
public:
    struct Unwritten
    {
    };
    static constexpr Unwritten unwritten {};

    QFFixedAudioBuffer() : buffer (pointChannels(), numChannels, numSamples) { buffer.clear(); }
    explicit QFFixedAudioBuffer (Unwritten) : buffer (pointChannels(), numChannels, numSamples) {}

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
