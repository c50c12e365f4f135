#include "engine/QFResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QFResampler::QFResampler (Input& source) : input (source)
{
    buffer.clear();
}

void QFResampler::setRatio (double samplesInPerOutputSample) noexcept
{
    jassert (samplesInPerOutputSample > 0.0);
    ratio = std::max (0.0, samplesInPerOutputSample);
}

void QFResampler::prepare() noexcept
{
    // As the framework does: the filter is made for the present ratio, the last ratio stays.
    createLowPass (ratio);
    flush();
}

void QFResampler::flush() noexcept
{
    position = pulledEnd = readEnd = 0;
    inputEnd = -1;
    subSampleOffset = 0.0;
    for (auto& state : filterStates)
        state = {};
}

//==================================================================================================
void QFResampler::render (const juce::AudioSourceChannelInfo& info)
{
    const auto channels = std::min (numChannels, info.buffer->getNumChannels());
    float* destination[numChannels] {};
    for (int c = 0; c < channels; ++c)
        destination[c] = info.buffer->getWritePointer (c, info.startSample);

    // A piece whose input would not fit the buffer is split; at one ratio that changes nothing.
    const auto longestPiece = std::max (1, (int) ((capacity - pullLength - 8) / std::max (1.0, ratio)));
    int done = 0;
    do
    {
        const auto n = std::min (longestPiece, info.numSamples - done);
        float* piece[numChannels] {};
        for (int c = 0; c < channels; ++c)
            piece[c] = destination[c] + done;
        renderPiece (piece, channels, n);
        done += n;
    } while (done < info.numSamples);
}

void QFResampler::renderPiece (float* const* destination, int channels, int numSamples)
{
    const double localRatio = ratio;
    if (lastRatio != localRatio)
    {
        createLowPass (localRatio);
        lastRatio = localRatio;
    }

    takeInput (juce::roundToInt (numSamples * localRatio) + 3, channels);

    if (localRatio < 0.9999)
    {
        // Going up in rate: filtered afterwards, in one pass with the interpolation for a stereo pair.
        if (channels == numChannels)
            interpolateAndFilter (destination, numSamples);
        else
        {
            interpolate (destination, channels, numSamples);
            applyFilter (destination, channels, numSamples);
        }
        return;
    }

    interpolate (destination, channels, numSamples);
    if (localRatio <= 1.0001 && numSamples > 0)
        keepFilterPrimed (destination, channels, numSamples);
}

void QFResampler::takeInput (int needed, int channels)
{
    const auto missing = needed - (pulledEnd - position);
    if (missing <= 0)
        return;
    while (readEnd - pulledEnd < missing)
        pullRun();

    // Going down in rate, new input is filtered when the framework would pull it, at today's ratio.
    if (lastRatio > 1.0001)
    {
        float* pulled[numChannels] = { buffer.getWritePointer (0) + pulledEnd, buffer.getWritePointer (1) + pulledEnd };
        applyFilter (pulled, channels, missing);
    }
    pulledEnd += missing;
}

void QFResampler::pullRun()
{
    if (readEnd + pullLength > capacity)
        compact();
    jassert (readEnd + pullLength <= capacity);

    juce::AudioBuffer<float> run (buffer.getArrayOfWritePointers(), numChannels, readEnd, pullLength);
    const auto own = input.pull (run);
    if (inputEnd < 0 && own < pullLength)
        inputEnd = readEnd + std::max (0, own);
    readEnd += pullLength;
}

void QFResampler::compact() noexcept
{
    const auto shift = position;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        std::memmove (samples, samples + shift, (size_t) (readEnd - shift) * sizeof (float));
    }
    position = 0;
    pulledEnd -= shift;
    readEnd -= shift;
    if (inputEnd >= 0)
        inputEnd = std::max (0, inputEnd - shift);
}

void QFResampler::interpolate (float* const* destination, int channels, int numSamples) noexcept
{
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    auto at = position;
    auto offset = subSampleOffset;

    for (int m = 0; m < numSamples; ++m)
    {
        const auto alpha = (float) offset;
        if (channels > 0)
            destination[0][m] = left[at] + alpha * (left[at + 1] - left[at]);
        if (channels > 1)
            destination[1][m] = right[at] + alpha * (right[at + 1] - right[at]);

        offset += lastRatio;
        while (offset >= 1.0)
        {
            ++at;
            offset -= 1.0;
        }
    }

    jassert (at < pulledEnd);
    position = at;
    subSampleOffset = offset;
}

//==================================================================================================
void QFResampler::createLowPass (double frequencyRatio) noexcept
{
    const double proportionalRate = (frequencyRatio > 1.0) ? 0.5 / frequencyRatio : 0.5 * frequencyRatio;
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax (0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);

    coefficients[0] = c1;
    coefficients[1] = c1 * 2.0;
    coefficients[2] = c1;
    coefficients[3] = 1.0;
    coefficients[4] = c1 * 2.0 * (1.0 - nSquared);
    coefficients[5] = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
}

float QFResampler::filterSample (float sample, FilterState& state) const noexcept
{
    const double in = sample;
    double out = coefficients[0] * in + coefficients[1] * state.x1 + coefficients[2] * state.x2
                 - coefficients[4] * state.y1 - coefficients[5] * state.y2;
#if JUCE_INTEL
    if (! (out < -1.0e-8 || out > 1.0e-8))
        out = 0;
#endif
    state.x2 = state.x1;
    state.x1 = in;
    state.y2 = state.y1;
    state.y1 = out;
    return (float) out;
}

void QFResampler::applyFilter (float* const* channels, int numDestChannels, int numSamples) noexcept
{
    if (numDestChannels == numChannels)
    {
        // The two channels' filters side by side, so that each waits less for its own last output.
        auto left = filterStates[0], right = filterStates[1];
        for (int i = 0; i < numSamples; ++i)
        {
            channels[0][i] = filterSample (channels[0][i], left);
            channels[1][i] = filterSample (channels[1][i], right);
        }
        filterStates[0] = left;
        filterStates[1] = right;
        return;
    }
    for (int c = 0; c < numDestChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = filterSample (channels[c][i], filterStates[c]);
}

void QFResampler::interpolateAndFilter (float* const* destination, int numSamples) noexcept
{
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    auto leftState = filterStates[0], rightState = filterStates[1];
    auto at = position;
    auto offset = subSampleOffset;

    for (int m = 0; m < numSamples; ++m)
    {
        const auto alpha = (float) offset;
        const float leftValue = left[at] + alpha * (left[at + 1] - left[at]);
        const float rightValue = right[at] + alpha * (right[at + 1] - right[at]);

        offset += lastRatio;
        while (offset >= 1.0)
        {
            ++at;
            offset -= 1.0;
        }
        destination[0][m] = filterSample (leftValue, leftState);
        destination[1][m] = filterSample (rightValue, rightState);
    }

    jassert (at < pulledEnd);
    position = at;
    subSampleOffset = offset;
    filterStates[0] = leftState;
    filterStates[1] = rightState;
}

void QFResampler::keepFilterPrimed (float* const* channels, int numDestChannels, int numSamples) noexcept
{
    // Outside the filter's range its state follows the output, so that it starts without a jump.
    for (int c = 0; c < numDestChannels; ++c)
    {
        const auto* last = channels[c] + numSamples - 1;
        auto& state = filterStates[c];
        if (numSamples > 1)
            state.y2 = state.x2 = *(last - 1);
        else
        {
            state.y2 = state.y1;
            state.x2 = state.x1;
        }
        state.y1 = state.x1 = *last;
    }
}
