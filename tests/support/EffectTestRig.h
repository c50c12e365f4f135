#pragma once

#include "effects/QFEffectBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** The effect tests' rig: an effect bound as a stack's slot holds it, the signals that go through
    it, and the measurements taken of what comes out. */
namespace testsupport
{
inline constexpr double defaultSampleRate = 44100.0;
inline constexpr int defaultBlockSize = 128;

inline int samplesOf (double seconds, double sampleRate = defaultSampleRate)
{
    return (int) std::lround (seconds * sampleRate);
}

/** A sine of the same phase on every channel. */
juce::AudioBuffer<float> makeSine (int channels, int samples, double frequency, double sampleRate, float amplitude);
/** Silence with a single sample of 1 at position in every channel. */
juce::AudioBuffer<float> makeImpulse (int channels, int samples, int position = 0);

/** Amplitude of the component at frequency (a single-bin discrete Fourier transform over a whole
    number of periods from start on). */
double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double frequency,
                    double sampleRate);

/** The RMS of consecutive windows of one channel. */
std::vector<float> windowRms (const juce::AudioBuffer<float>& buffer, int channel, int start, int window);

/** The largest magnitude over all channels in [start, start + length). */
float peak (const juce::AudioBuffer<float>& buffer, int start, int length);

/** Index of the sample with the largest magnitude in [start, end). */
int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int start, int end);

/** Samples that are NaN, infinite or subnormal. */
int countAbnormalSamples (const juce::AudioBuffer<float>& buffer);

inline bool hasAbnormalSamples (const juce::AudioBuffer<float>& buffer)
{
    return countAbnormalSamples (buffer) > 0;
}

/** Index of the last sample that is not exactly zero in any channel, or -1. */
int lastNonZeroSample (const juce::AudioBuffer<float>& buffer);

/** An effect instance bound to a common State of its own class, as a stack's slot holds it. It
    plays once prepared, through prepare here or its effect's own. */
template <typename Effect>
struct BoundEffect
{
    static constexpr double sampleRate = defaultSampleRate;

    typename Effect::State common;
    Effect effect;
    juce::MidiBuffer midi;
    /** The length of the blocks render cuts a buffer into when given none. */
    int blockSize = defaultBlockSize;

    explicit BoundEffect (QFPlayhead* playhead = nullptr) : effect (playhead) { effect.bindToCommonState (common); }

    /** Prepares the effect as the stack does before it plays. */
    void prepare (double rate = defaultSampleRate, int preparedBlockSize = defaultBlockSize)
    {
        blockSize = preparedBlockSize;
        effect.prepare (rate, blockSize);
    }

    /** Processes the buffer in place, in consecutive blocks of blockSize samples. */
    void render (juce::AudioBuffer<float>& buffer) { render (buffer, blockSize); }

    /** Processes the buffer in place, in consecutive blocks of at most blockLength samples. */
    void render (juce::AudioBuffer<float>& buffer, int blockLength)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockLength)
        {
            const auto length = juce::jmin (blockLength, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            effect.process (block, midi);
        }
    }

    /** Gain for a sine of amplitude 0.25 at frequency, measured over the second half of length
        samples, once the effect has settled. */
    double sineGain (double frequency, double rate, int blockLength, int length = 8192)
    {
        constexpr float amplitude = 0.25f;
        auto buffer = makeSine (2, length, frequency, rate, amplitude);
        render (buffer, blockLength);
        return amplitudeAt (buffer, 0, length / 2, length / 2, frequency, rate) / amplitude;
    }
};
} // namespace testsupport
