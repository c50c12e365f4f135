#pragma once

#include "effects/QFEffectBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace testsupport
{
/** An effect instance bound to a common State of its own class, as a stack's slot holds it. */
template <typename Effect> struct BoundEffect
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
};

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

double energy (const juce::AudioBuffer<float>& buffer, int start, int end);
} // namespace testsupport
