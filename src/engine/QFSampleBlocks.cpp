/*
 * Brings decoded samples into range in place, channel by channel.
 */
#include "engine/QFSampleBlocks.h"

#include <algorithm>
#include <cmath>

void QFSampleBlocks::makeFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Finiteness is tested first, as std::clamp would hand a NaN back.
        const auto value = samples[i];
        samples[i] = std::isfinite (value) ? std::clamp (value, -maxSampleMagnitude, maxSampleMagnitude) : 0.0f;
    }
}

void QFSampleBlocks::makeFinite (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    // A buffer flagged as cleared holds zeros, and getWritePointer would drop that flag.
    if (numSamples <= 0 || buffer.hasBeenCleared())
        return;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        makeFinite (buffer.getWritePointer (channel, start), numSamples);
}
