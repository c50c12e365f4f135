#pragma once

#include "effects/QFEffectBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace testsupport
{
juce::AudioBuffer<float> makeSine (int channels, int samples, double frequency, double sampleRate, float amplitude);
/** Silence with a single sample of 1 at position in every channel. */
juce::AudioBuffer<float> makeImpulse (int channels, int samples, int position = 0);

/** Amplitude of the component at frequency (a single-bin discrete Fourier transform over a whole
    number of periods from start on). */
double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double frequency,
                    double sampleRate);

/** Index of the sample with the largest magnitude in [start, end). */
int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int start, int end);

/** True when some sample is NaN, infinite or denormal. */
bool hasAbnormalSamples (const juce::AudioBuffer<float>& buffer);

/** Index of the last sample that is not exactly zero in any channel, or -1. */
int lastNonZeroSample (const juce::AudioBuffer<float>& buffer);

/** An effect instance bound to a common State of its own class, as a stack's slot holds it. */
template <typename Effect>
struct BoundEffect
{
    typename Effect::State common;
    Effect effect;
    juce::MidiBuffer midi;

    explicit BoundEffect (QFPlayhead* playhead = nullptr) : effect (playhead) { effect.bindToCommonState (common); }

    /** Runs the buffer through the effect in blocks of at most blockSize samples. */
    void render (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            effect.process (block, midi);
        }
    }

    /** Gain for a sine of amplitude 0.25 at frequency, measured over the second half of length
        samples, once the effect has settled. */
    double sineGain (double frequency, double sampleRate, int blockSize, int length = 8192)
    {
        constexpr float amplitude = 0.25f;
        auto buffer = makeSine (2, length, frequency, sampleRate, amplitude);
        render (buffer, blockSize);
        return amplitudeAt (buffer, 0, length / 2, length / 2, frequency, sampleRate) / amplitude;
    }
};
} // namespace testsupport
