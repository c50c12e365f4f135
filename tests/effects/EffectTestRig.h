#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** An effect instance bound to a slot's common State and prepared, as a stack holds it, with
    helpers that render generated signals through it in blocks. */
template <typename Effect>
struct BoundEffect
{
    static constexpr double sampleRate = 44100.0;

    typename Effect::State common;
    Effect effect { nullptr };
    int blockSize;
    juce::MidiBuffer midi;

    explicit BoundEffect (int preparedBlockSize = 128) : blockSize (preparedBlockSize)
    {
        effect.bindToCommonState (common);
        effect.prepare (sampleRate, blockSize);
    }

    /** Processes the buffer in place, in consecutive blocks of the prepared size. */
    void render (juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int length = std::min (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            effect.process (block, midi);
        }
    }
};

namespace EffectSignals
{
inline int samplesOf (double seconds, double sampleRate = 44100.0)
{
    return (int) std::lround (seconds * sampleRate);
}

/** A sine of the same phase on every channel. */
inline juce::AudioBuffer<float> sine (double frequency, float amplitude, int numSamples, int numChannels = 2,
                                      double sampleRate = 44100.0)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value =
            amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value);
    }
    return buffer;
}

/** The RMS of consecutive windows of one channel. */
inline std::vector<float> windowRms (const juce::AudioBuffer<float>& buffer, int channel, int start, int window)
{
    std::vector<float> levels;
    for (int from = start; from + window <= buffer.getNumSamples(); from += window)
        levels.push_back (buffer.getRMSLevel (channel, from, window));
    return levels;
}

inline float peak (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float result = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        result = std::max (result, buffer.getMagnitude (ch, start, length));
    return result;
}

/** Samples that are NaN, infinite or subnormal. */
inline int countUnsafeSamples (const juce::AudioBuffer<float>& buffer)
{
    int count = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto kind = std::fpclassify (buffer.getSample (ch, i));
            count += (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) ? 1 : 0;
        }
    return count;
}
} // namespace EffectSignals
