#include "engine/QFSampleBlocks.h"

void QFSampleBlocks::read (juce::AudioFormatReader& reader, juce::int64 block, juce::AudioBuffer<float>& buffer)
{
    buffer.setSize ((int) reader.numChannels, samplesPerBlock, false, true, true);
    reader.read (&buffer, 0, samplesPerBlock, firstSampleOf (block), true, true);
}

int QFSampleBlocks::copyConsecutive (const Map& blocks, juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                                     juce::int64 position)
{
    int got = 0;
    while (got < numSamples)
    {
        const auto p = position + got;
        const auto found = blocks.find (blockOf (p));
        if (found == blocks.end())
            break;

        const auto blockStart = firstSampleOf (found->first);
        const auto count = (int) (juce::jmin (blockStart + samplesPerBlock, position + numSamples) - p);
        copyFromBlock (found->second, (int) (p - blockStart), dest, destStart + got, count);
        got += count;
    }
    return got;
}

void QFSampleBlocks::copyFromBlock (const juce::AudioBuffer<float>& block, int offset, juce::AudioBuffer<float>& dest,
                                    int destStart, int count)
{
    const int lastSourceChannel = block.getNumChannels() - 1;
    if (lastSourceChannel < 0)
        return;

    // copyFrom keeps the cleared marks: a cleared block zeroes dest only when dest is not cleared.
    for (int channel = 0; channel < dest.getNumChannels(); ++channel)
        dest.copyFrom (channel, destStart, block, juce::jmin (channel, lastSourceChannel), offset, count);
}
