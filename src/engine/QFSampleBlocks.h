#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The unit in which sample files are preloaded, cached and read ahead: block b holds samples
    [512 × b, 512 × b + 512) of a file. */
class QFSampleBlocks
{
public:
    static constexpr int blockShift = 9;
    static constexpr int samplesPerBlock = 1 << blockShift;

    /** The largest magnitude a decoded sample keeps: full scale, the range that the integer formats
        give by construction. Float recordings may hold values near the float limit, which would
        play as loud clicks or make every later sum non-finite. */
    static constexpr float maxSampleMagnitude = 1.0f;

    /** The block holding a sample position (floor division, so negative positions have negative blocks). */
    static constexpr juce::int64 blockOf (juce::int64 position) noexcept { return position >> blockShift; }
    static constexpr juce::int64 firstSampleOf (juce::int64 block) noexcept { return block * samplesPerBlock; }

    /** The number of blocks that cover a file of this length. */
    static constexpr juce::int64 countFor (juce::int64 lengthInSamples) noexcept
    {
        return (lengthInSamples + samplesPerBlock - 1) >> blockShift;
    }

    /** NaN and the infinities become 0 (they carry no level to keep); finite samples are limited to
        ±maxSampleMagnitude. */
    static void makeFinite (float* samples, int numSamples) noexcept;
    /** The same for samples [start, start + numSamples) of every channel. */
    static void makeFinite (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
};
