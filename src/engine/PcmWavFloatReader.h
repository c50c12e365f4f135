#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Reads 16- and 24-bit integer WAV files of one or two channels straight into floats, in one pass
    from the file's bytes. Its floats are, bit for bit, those that the framework's WAV reader gives
    through AudioFormatReader::read (float* const* ...), and its sample rate, bits per sample, length
    and channel count are the framework's too. It reads no metadata.

    Since usesFloatingPointData is set, the base class hands float buffers through readSamples as
    they are. Sequential reads do not seek; a read of up to framesPerStreamRead frames is one read of
    the stream. */
class PcmWavFloatReader : public juce::AudioFormatReader
{
public:
    /** The frames that the member buffer holds, allocated once with the reader. */
    static constexpr int framesPerStreamRead = 8192;

    /** A reader that owns the stream, when the stream holds, from its position on, a WAV file of
        this kind; otherwise null, and the stream stays with the caller at the position it had. Any
        other kind of file, or one that is in any way unusual, is refused, so that the caller can
        hand it to the framework's formats. */
    static std::unique_ptr<juce::AudioFormatReader> create (std::unique_ptr<juce::InputStream>& stream);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Where the samples are in the stream and how they are stored. */
    struct Layout
    {
        int numChannels = 0;
        int bitsPerSample = 0;
        int sampleRate = 0;
        juce::int64 dataStart = 0;
        juce::int64 numFrames = 0;
    };

private:
    PcmWavFloatReader (std::unique_ptr<juce::InputStream> stream, const Layout& layout);

    /** Reads count frames from the file's frame firstFrame into the channels at offset. */
    void readFrames (juce::int64 firstFrame, int count, float* const* channels, int offset);
    void convertFrames (int count, float* const* channels, int offset) const;

    const juce::int64 dataStart;
    const int bytesPerFrame;
    juce::HeapBlock<juce::uint8> frameBytes;
    /** The frame at which the stream stands, or -1 when that is not known. */
    juce::int64 streamFrame = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PcmWavFloatReader)
};
