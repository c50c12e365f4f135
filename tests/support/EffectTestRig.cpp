/*
 * Generates test signals and measures what an effect made of them, in free functions that share no
 * state. A test renders a sine or impulse in place, then reads levels, positions or abnormal
 * samples from the same buffer. Channels and start positions must lie inside that buffer.
 */
#include "support/EffectTestRig.h"

#include <algorithm>
#include <cmath>

namespace testsupport
{
juce::AudioBuffer<float> makeSine (int channels, int samples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto value =
            amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, value);
    }
    return buffer;
}

juce::AudioBuffer<float> makeImpulse (int channels, int samples, int position)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, position, 1.0f);
    return buffer;
}

double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double frequency,
                    double sampleRate)
{
    const auto period = sampleRate / frequency;
    // Whole periods keep a cut-off one from skewing the result: 1000 Hz at 44100 has a period of
    // 44.1 samples, so a length of 4096 holds 92 and span is 4057.
    const auto wholePeriods = juce::jmax (1.0, std::floor (length / period));
    const auto span = (int) std::lround (wholePeriods * period);

    double re = 0.0, im = 0.0;
    const auto* samples = buffer.getReadPointer (channel);
    for (int i = 0; i < span; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        re += samples[start + i] * std::cos (phase);
        im += samples[start + i] * std::sin (phase);
    }
    // Over whole periods a sine of amplitude A sums to A * span / 2, hence the factor 2; combining
    // both sums makes its phase irrelevant.
    return 2.0 * std::sqrt (re * re + im * im) / span;
}

std::vector<float> windowRms (const juce::AudioBuffer<float>& buffer, int channel, int start, int window)
{
    std::vector<float> levels;
    // Only full windows count: 1000 samples from 0 in windows of 300 give three levels. The window
    // must be positive for the loop to advance.
    for (int from = start; from + window <= buffer.getNumSamples(); from += window)
        levels.push_back (buffer.getRMSLevel (channel, from, window));
    return levels;
}

float peak (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float result = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        result = std::max (result, buffer.getMagnitude (ch, start, length));
    return result;
}

int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    int best = start;
    // The strict comparison keeps the earliest of equal peaks; an empty range returns start.
    for (int i = start; i < end; ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

int countAbnormalSamples (const juce::AudioBuffer<float>& buffer)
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

int lastNonZeroSample (const juce::AudioBuffer<float>& buffer)
{
    // Scanning backwards lets the first hit decide; an empty buffer gives -1.
    for (int i = buffer.getNumSamples(); --i >= 0;)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            if (buffer.getSample (ch, i) != 0.0f)
                return i;
    return -1;
}
} // namespace testsupport
