#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

#include <memory>

/** Reads native FLAC files straight into floats: each decoded frame is converted once into a kept
    frame of floats, from which reads copy. The floats are bit for bit those that the framework's
    FLAC reader gives through AudioFormatReader::read (float* const* ...), which left-justifies the
    samples to 32 bits and scales them by 1 / 0x7fffffff.

    Reads that go on where the last one ended decode on; a read elsewhere outside the kept frame
    seeks. Like the framework's reader it returns true on a decoding or seeking error and leaves
    zeros where it could not decode; unlike it, it recovers from a failed seek at the next one. */
class FlacFloatReader : public juce::AudioFormatReader
{
public:
    /** A reader that owns the stream, or null with the stream left to the caller at its position
        when the stream is not a native FLAC file of one or two channels with a known length. */
    static std::unique_ptr<juce::AudioFormatReader> create (std::unique_ptr<juce::InputStream>& stream);

    ~FlacFloatReader() override;

    /** Writes floats into the destinations, which the base class hands over as ints. */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    explicit FlacFloatReader (juce::InputStream& stream);

    bool openStream();
    bool isSupported() const;

    bool holdsSample (juce::int64 sample) const { return frameStart <= sample && sample < frameEnd(); }
    juce::int64 frameEnd() const { return frameStart + frameLength; }
    /** Decodes on, or seeks, to the frame that holds sample; what damaged data covers is marked lost. */
    void decodeFrameHolding (juce::int64 sample);
    bool isLost (juce::int64 sample) const { return lostStart <= sample && sample < lostEnd; }
    void markLost (juce::int64 start, juce::int64 end)
    {
        lostStart = start;
        lostEnd = end;
    }
    static void clearDestination (float* const* destChannels, int numDestChannels, int destOffset, int numSamples);
    void copyFromFrame (float* const* destChannels, int numDestChannels, int destOffset, juce::int64 sample,
                        int numSamples) const;

    void useStreamInfo (const FLAC__StreamMetadata_StreamInfo& info);
    void useFrame (const FLAC__Frame& frame, const FLAC__int32* const buffer[]);

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                       void* reader);
    static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* reader);
    static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* reader);
    static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                           void* reader);
    static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* reader);
    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* reader);
    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* reader);
    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    struct DecoderDeleter
    {
        void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
    };

    /** The sample the decoder delivers next when it decodes on, none when it must seek first. */
    static constexpr juce::int64 unknownPosition = -1;

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder;
    bool gotStreamInfo = false;
    int maxBlockSize = 0;
    float sampleScale = 0.0f; // from the file's integers to the framework's floats

    juce::AudioBuffer<float> frame; // the last decoded frame, as the reads return it
    juce::int64 frameStart = 0;
    int frameLength = 0;
    juce::int64 nextDecodedSample = unknownPosition;
    /** Samples that damaged data made undecodable: they read as silence. */
    juce::int64 lostStart = 0, lostEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacFloatReader)
};
