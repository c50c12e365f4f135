/*
 * Sets the block length by which forEach cuts buffers.
 */
#include "effects/QFPreparedBlocks.h"

juce::dsp::ProcessSpec QFPreparedBlocks::prepare (double sampleRate, int blockSize)
{
    // At least 1, because forEach takes 0 as never prepared.
    maxBlockSize = juce::jmax (1, blockSize);
    return { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };
}
