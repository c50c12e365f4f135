#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <unordered_map>

/** The unit in which sample files are preloaded, cached and read ahead: block b holds samples
    [512 × b, 512 × b + 512) of a file. Both caches keep blocks in a map from block index to a
    buffer of the file's channel count by 512 samples. */
class QFSampleBlocks
{
public:
    static constexpr int blockShift = 9;
    static constexpr int samplesPerBlock = 1 << blockShift;

    using Map = std::unordered_map<juce::int64, juce::AudioBuffer<float>>;

    /** The block holding a sample position (floor division, so negative positions have negative blocks). */
    static constexpr juce::int64 blockOf (juce::int64 position) noexcept { return position >> blockShift; }
    static constexpr juce::int64 firstSampleOf (juce::int64 block) noexcept { return block * samplesPerBlock; }

    /** The number of blocks that cover a file of this length. */
    static constexpr juce::int64 countFor (juce::int64 lengthInSamples) noexcept
    {
        return (lengthInSamples + samplesPerBlock - 1) >> blockShift;
    }

    /** Reads block b of a file into buffer (sized to the reader's channels by one block, keeping
        its storage when the size is unchanged). Samples beyond the file's end read as zeros; a new
        buffer starts silent, so a read that fails leaves no stray memory to be played. */
    static void read (juce::AudioFormatReader& reader, juce::int64 block, juce::AudioBuffer<float>& buffer);

    /** Copies the samples of consecutive blocks held in blocks, from position on, into dest from
        index destStart, and returns how many it copied (at most numSamples). It stops at the first
        block that is not held. A channel of dest beyond the blocks' channels gets their last one.
        Blocks marked as cleared copy as silence without marking dest as written. */
    static int copyConsecutive (const Map& blocks, juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                                juce::int64 position);

private:
    static void copyFromBlock (const juce::AudioBuffer<float>& block, int offset, juce::AudioBuffer<float>& dest,
                               int destStart, int count);
};
