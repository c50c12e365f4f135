#include "engine/FlacFloatReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
const char* const flacFormatName = "FLAC file";

constexpr int minBitsPerSample = 4;
constexpr int maxBitsPerSample = 32;
constexpr int maxChannels = 2;

/** Whether the stream starts with the native FLAC marker; puts the stream back where it was. */
bool startsWithFlacMarker (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    char marker[4] = {};
    const auto found = stream.read (marker, sizeof (marker)) == (int) sizeof (marker)
                       && std::memcmp (marker, "fLaC", sizeof (marker)) == 0;
    return stream.setPosition (start) && found;
}

juce::InputStream& streamOf (void* reader)
{
    return *static_cast<FlacFloatReader*> (reader)->input;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> FlacFloatReader::create (std::unique_ptr<juce::InputStream>& stream)
{
    if (stream == nullptr || ! startsWithFlacMarker (*stream))
        return nullptr;

    const auto start = stream->getPosition();
    std::unique_ptr<FlacFloatReader> reader (new FlacFloatReader (*stream));
    if (! reader->openStream())
    {
        reader->input = nullptr; // the caller keeps the stream
        reader.reset();
        stream->setPosition (start);
        return nullptr;
    }
    stream.release(); // the reader owns it now
    return reader;
}

FlacFloatReader::FlacFloatReader (juce::InputStream& stream) : juce::AudioFormatReader (&stream, flacFormatName)
{
    usesFloatingPointData = true;
}

FlacFloatReader::~FlacFloatReader() = default;

bool FlacFloatReader::openStream()
{
    decoder.reset (FLAC__stream_decoder_new());
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), readCallback, seekCallback, tellCallback, lengthCallback,
                                             eofCallback, writeCallback, metadataCallback, errorCallback, this)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get())
        || FLAC__stream_decoder_get_state (decoder.get()) != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC
        || ! isSupported())
        return false;

    frame.setSize ((int) numChannels, maxBlockSize);
    nextDecodedSample = 0;
    return true;
}

bool FlacFloatReader::isSupported() const
{
    // Without a length in the stream info the framework scans the whole file; it is left to it.
    return gotStreamInfo && sampleRate > 0 && lengthInSamples > 0 && numChannels >= 1 && numChannels <= maxChannels
           && (int) bitsPerSample >= minBitsPerSample && (int) bitsPerSample <= maxBitsPerSample && maxBlockSize > 0;
}

bool FlacFloatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    const auto dest = reinterpret_cast<float* const*> (destChannels);
    int done = 0;
    while (done < numSamples)
    {
        const auto sample = startSampleInFile + done;
        if (! holdsSample (sample) && ! isLost (sample))
            decodeFrameHolding (sample);

        if (isLost (sample))
        {
            const auto count = (int) std::min<juce::int64> (numSamples - done, lostEnd - sample);
            clearDestination (dest, numDestChannels, startOffsetInDestBuffer + done, count);
            done += count;
            continue;
        }
        if (! holdsSample (sample))
            break;

        const auto count = (int) std::min<juce::int64> (numSamples - done, frameEnd() - sample);
        copyFromFrame (dest, numDestChannels, startOffsetInDestBuffer + done, sample, count);
        done += count;
    }

    // What could not be decoded reads as silence, and the read still succeeds, as with the framework's reader.
    clearDestination (dest, numDestChannels, startOffsetInDestBuffer + done, numSamples - done);
    return true;
}

void FlacFloatReader::clearDestination (float* const* destChannels, int numDestChannels, int destOffset, int numSamples)
{
    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::fill (destChannels[c] + destOffset, destChannels[c] + destOffset + numSamples, 0.0f);
}

void FlacFloatReader::decodeFrameHolding (juce::int64 sample)
{
    if (sample >= lengthInSamples)
        return;

    frameLength = 0;
    const auto decodesOn = sample == nextDecodedSample;
    nextDecodedSample = unknownPosition; // until a frame arrives
    const auto decoded = decodesOn ? FLAC__stream_decoder_process_single (decoder.get())
                                   : FLAC__stream_decoder_seek_absolute (decoder.get(), (FLAC__uint64) sample);

    // A failed seek leaves the decoder refusing everything until it is flushed. Damaged data costs a
    // seek or a search for the next frame each time: what it covers is remembered as lost, and reads
    // of it give silence without trying again, at most a frame's length on from a failed seek.
    if (! decoded)
    {
        FLAC__stream_decoder_flush (decoder.get());
        markLost (sample, sample + maxBlockSize);
    }
    else if (frameLength > 0 && frameStart > sample)
        markLost (sample, frameStart); // the frames before the one that came were damaged
}

void FlacFloatReader::copyFromFrame (float* const* destChannels, int numDestChannels, int destOffset,
                                     juce::int64 sample, int numSamples) const
{
    const auto frameOffset = (int) (sample - frameStart);
    for (int c = std::min (numDestChannels, frame.getNumChannels()); --c >= 0;)
        if (destChannels[c] != nullptr)
            std::memcpy (destChannels[c] + destOffset, frame.getReadPointer (c, frameOffset),
                         (size_t) numSamples * sizeof (float));
}

void FlacFloatReader::useStreamInfo (const FLAC__StreamMetadata_StreamInfo& info)
{
    sampleRate = info.sample_rate;
    bitsPerSample = info.bits_per_sample;
    numChannels = info.channels;
    lengthInSamples = (juce::int64) info.total_samples;
    maxBlockSize = (int) info.max_blocksize;
    // The framework left-justifies the samples to 32 bits and multiplies by 1 / 0x7fffffff, which is 2^-31
    // as a float. Scaling by a power of two commutes with rounding to float, so converting the sample and
    // multiplying by 2^(1 - bits) gives the same floats, in one pass.
    sampleScale = std::ldexp (1.0f, 1 - (int) info.bits_per_sample);
    gotStreamInfo = true;
}

void FlacFloatReader::useFrame (const FLAC__Frame& decoded, const FLAC__int32* const buffer[])
{
    const auto& header = decoded.header;
    // A frame that contradicts the stream info is left out, as a damaged one would be.
    if (header.channels != numChannels || header.bits_per_sample != bitsPerSample
        || header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
        return;

    const auto length = (int) header.blocksize;
    if (length > frame.getNumSamples()) // only a stream whose frames outgrow its stream info
        frame.setSize ((int) numChannels, length, false, false, true);

    for (int c = 0; c < (int) numChannels; ++c)
        juce::FloatVectorOperations::convertFixedToFloat (frame.getWritePointer (c), buffer[c], sampleScale, length);

    frameStart = (juce::int64) header.number.sample_number;
    frameLength = length;
    nextDecodedSample = frameEnd();
}

FLAC__StreamDecoderReadStatus FlacFloatReader::readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                             size_t* bytes, void* reader)
{
    const auto got = streamOf (reader).read (buffer, (int) std::min (*bytes, (size_t) INT_MAX));
    // A stream that delivers nothing ends here, so that a failing stream cannot keep the decoder asking.
    *bytes = got > 0 ? (size_t) got : 0;
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus FlacFloatReader::seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                             void* reader)
{
    return streamOf (reader).setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacFloatReader::tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                             void* reader)
{
    const auto position = streamOf (reader).getPosition();
    if (position < 0)
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = (FLAC__uint64) position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacFloatReader::lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                                 void* reader)
{
    const auto total = streamOf (reader).getTotalLength();
    if (total < 0)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
    *length = (FLAC__uint64) total;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacFloatReader::eofCallback (const FLAC__StreamDecoder*, void* reader)
{
    return streamOf (reader).isExhausted();
}

FLAC__StreamDecoderWriteStatus FlacFloatReader::writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                               const FLAC__int32* const buffer[], void* reader)
{
    static_cast<FlacFloatReader*> (reader)->useFrame (*frame, buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacFloatReader::metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* reader)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<FlacFloatReader*> (reader)->useStreamInfo (metadata->data.stream_info);
}
