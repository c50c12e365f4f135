#pragma once

#include <juce_dsp/juce_dsp.h>

/** Hands buffers to the framework's DSP stages in the form they were prepared for.

    Those stages keep per-block scratch space of the prepared block length and per-channel state for
    the prepared channel count (stereo), and overrun both when given more. So a buffer longer than
    the prepared length goes to them in pieces, channels past the second are left alone, and an
    effect that was never prepared leaves the buffer as it is. */
class QFPreparedBlocks
{
public:
    static constexpr int numChannels = 2;

    /** Remembers the block length and returns the set-up to prepare the stages with. */
    juce::dsp::ProcessSpec prepare (double sampleRate, int blockSize);

    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    /** Calls process with consecutive stereo (or mono) blocks of the buffer, none longer than the
        prepared length. */
    template <typename ProcessBlock>
    void forEach (juce::AudioBuffer<float>& buffer, ProcessBlock&& process) const
    {
        const auto channels = juce::jmin (buffer.getNumChannels(), numChannels);
        if (maxBlockSize <= 0 || channels <= 0)
            return;

        auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) channels);
        const auto length = whole.getNumSamples();
        for (size_t start = 0; start < length; start += (size_t) maxBlockSize)
            process (whole.getSubBlock (start, juce::jmin ((size_t) maxBlockSize, length - start)));
    }

private:
    int maxBlockSize = 0;
};
