#include "engine/QFSampleBlocks.h"

void QFSampleBlocks::makeFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = samples[i];
        // The comparisons are false for NaN, which therefore ends as 0.
        samples[i] = value > -maxSampleMagnitude ? (value < maxSampleMagnitude ? value : maxSampleMagnitude)
                                                 : (value <= -maxSampleMagnitude ? -maxSampleMagnitude : 0.0f);
    }
}

void QFSampleBlocks::makeFinite (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    if (numSamples <= 0 || buffer.hasBeenCleared())
        return;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        makeFinite (buffer.getWritePointer (channel, start), numSamples);
}
