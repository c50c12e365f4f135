#include "engine/PcmWavFloatReader.h"

#include "engine/QFSampleFileCheck.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
using Layout = PcmWavFloatReader::Layout;

/** The framework's factor from left-justified 32-bit integers to floats; the product is the same
    as the framework's only with this very factor. */
constexpr float integerToFloat = 1.0f / (float) 0x7fffffff;

/** The bytes past the last sample that the conversion's 32-bit loads reach. */
constexpr size_t wordOverrun = sizeof (juce::uint32);

constexpr juce::uint32 chunkId (const char (&name)[5])
{
    return (juce::uint32) (juce::uint8) name[0] | (juce::uint32) (juce::uint8) name[1] << 8
           | (juce::uint32) (juce::uint8) name[2] << 16 | (juce::uint32) (juce::uint8) name[3] << 24;
}

juce::uint32 littleEndian32 (const juce::uint8* bytes)
{
    return (juce::uint32) bytes[0] | (juce::uint32) bytes[1] << 8 | (juce::uint32) bytes[2] << 16
           | (juce::uint32) bytes[3] << 24;
}

int littleEndian16 (const juce::uint8* bytes)
{
    return bytes[0] | bytes[1] << 8;
}

constexpr int riffHeaderSize = 12;
constexpr int chunkHeaderSize = 8;
constexpr int plainFormatSize = 16;
constexpr int extensibleFormatSize = 40;
constexpr int pcmTag = 1;
constexpr int extensibleTag = 0xfffe;
constexpr juce::uint8 pcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr int subFormatOffset = 24;

bool isPcm (const juce::uint8* format, juce::uint32 size)
{
    const auto tag = littleEndian16 (format);
    if (tag == pcmTag)
        return true;
    return tag == extensibleTag && size >= extensibleFormatSize
           && std::memcmp (format + subFormatOffset, pcmSubFormat, sizeof (pcmSubFormat)) == 0;
}

/** Reads a 'fmt ' chunk's body into the layout; false when it is not a format we read. */
bool readFormat (juce::InputStream& in, juce::uint32 size, Layout& layout)
{
    if (size < plainFormatSize)
        return false;

    juce::uint8 format[extensibleFormatSize] = {};
    const auto bytesToRead = (int) juce::jmin (size, (juce::uint32) extensibleFormatSize);
    if (in.read (format, bytesToRead) != bytesToRead || ! isPcm (format, size))
        return false;

    layout.numChannels = littleEndian16 (format + 2);
    layout.sampleRate = (int) littleEndian32 (format + 4);
    layout.bitsPerSample = littleEndian16 (format + 14);
    const auto blockAlign = littleEndian16 (format + 12);
    return (layout.numChannels == 1 || layout.numChannels == 2)
           && (layout.bitsPerSample == 16 || layout.bitsPerSample == 24) && layout.sampleRate > 0
           && blockAlign == layout.numChannels * layout.bitsPerSample / 8;
}

/** Walks the chunks as the framework's reader does, and gives the layout when the file has exactly
    one format chunk of a kind we read, followed by one data chunk that holds at least one frame and
    lies within the stream. */
std::optional<Layout> readLayout (juce::InputStream& in)
{
    const auto streamLength = in.getTotalLength();
    const auto start = in.getPosition();
    juce::uint8 riff[riffHeaderSize];
    if (streamLength < 0 || in.read (riff, riffHeaderSize) != riffHeaderSize
        || littleEndian32 (riff) != chunkId ("RIFF") || littleEndian32 (riff + 8) != chunkId ("WAVE"))
        return {};

    const auto riffEnd = start + chunkHeaderSize + (juce::int64) littleEndian32 (riff + 4);
    Layout layout;
    bool formatFound = false, dataFound = false;
    for (auto position = start + riffHeaderSize; position < riffEnd && position < streamLength;)
    {
        juce::uint8 header[chunkHeaderSize];
        if (! in.setPosition (position) || in.read (header, chunkHeaderSize) != chunkHeaderSize)
            return {};

        const auto id = littleEndian32 (header);
        const auto size = littleEndian32 (header + 4);
        const auto body = position + chunkHeaderSize;
        if (id == chunkId ("fmt "))
        {
            if (formatFound || ! readFormat (in, size, layout))
                return {};
            formatFound = true;
        }
        else if (id == chunkId ("data"))
        {
            if (! formatFound || dataFound || body + size > streamLength)
                return {};
            layout.dataStart = body;
            layout.numFrames = size / (juce::uint32) (layout.numChannels * layout.bitsPerSample / 8);
            dataFound = true;
        }
        else if (size == 0 && ! QFSampleFileCheck::isWavChunkTheFrameworkReads (id))
        {
            break;
        }
        position = body + size + (size & 1);
    }

    if (! dataFound || layout.numFrames == 0)
        return {};
    return layout;
}

/** Converts one channel of interleaved frames as the framework does: each sample left-justified to
    32 bits, then scaled. Each sample is loaded as a 32-bit word with the bytes after it, which the
    shift drops; with the stride unknown at compile time, the compiler vectorises these loads (a
    grouped load of 3-byte samples would need byte shuffles that the baseline target lacks). */
template <int bytesPerSample>
void convertChannel (const juce::uint8* __restrict source, int stride, float* __restrict destination, int count)
{
    constexpr int leftShift = 32 - 8 * bytesPerSample;
    for (int i = 0; i < count; ++i)
    {
        juce::uint32 word;
        std::memcpy (&word, source + i * stride, sizeof (word));
        destination[i] = (float) (juce::int32) (juce::ByteOrder::swapIfBigEndian (word) << leftShift) * integerToFloat;
    }
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> PcmWavFloatReader::create (std::unique_ptr<juce::InputStream>& stream)
{
    if (stream == nullptr)
        return nullptr;

    const auto start = stream->getPosition();
    if (const auto layout = readLayout (*stream))
        return std::unique_ptr<juce::AudioFormatReader> (new PcmWavFloatReader (std::move (stream), *layout));

    stream->setPosition (start);
    return nullptr;
}

PcmWavFloatReader::PcmWavFloatReader (std::unique_ptr<juce::InputStream> stream, const Layout& layout)
    : juce::AudioFormatReader (stream.release(), "WAV file"),
      dataStart (layout.dataStart),
      bytesPerFrame (layout.numChannels * layout.bitsPerSample / 8),
      // Not cleared: the frames are written before they are read, and the loads' bytes past a
      // sample are shifted out. Untouched, a reader no one reads through costs no memory.
      frameBytes ((size_t) (framesPerStreamRead * bytesPerFrame) + wordOverrun)
{
    sampleRate = layout.sampleRate;
    bitsPerSample = (unsigned int) layout.bitsPerSample;
    lengthInSamples = layout.numFrames;
    numChannels = (unsigned int) layout.numChannels;
    usesFloatingPointData = true;
}

bool PcmWavFloatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    jassert (startSampleInFile >= 0);
    if (numSamples <= 0)
        return true;

    float* channels[2] = {};
    for (int c = 0; c < juce::jmin (numDestChannels, (int) numChannels); ++c)
        channels[c] = reinterpret_cast<float*> (destChannels[c]);

    const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, lengthInSamples - startSampleInFile);
    for (auto* channel : channels)
        if (channel != nullptr && available < numSamples)
            juce::FloatVectorOperations::clear (channel + startOffsetInDestBuffer + available, numSamples - available);

    for (int done = 0; done < available;)
    {
        const auto count = juce::jmin (available - done, framesPerStreamRead);
        readFrames (startSampleInFile + done, count, channels, startOffsetInDestBuffer + done);
        done += count;
    }
    return true;
}

void PcmWavFloatReader::readFrames (juce::int64 firstFrame, int count, float* const* channels, int offset)
{
    const auto positioned = firstFrame == streamFrame || input->setPosition (dataStart + firstFrame * bytesPerFrame);

    // A short read (a file cut short after it was opened) gives silence, as the framework's reader does.
    const auto wanted = count * bytesPerFrame;
    const auto got = juce::jmax (0, input->read (frameBytes.get(), wanted));
    if (got < wanted)
        std::memset (frameBytes.get() + got, 0, (size_t) (wanted - got));
    streamFrame = positioned && got == wanted ? firstFrame + count : -1;

    convertFrames (count, channels, offset);
}

void PcmWavFloatReader::convertFrames (int count, float* const* channels, int offset) const
{
    const auto bytesPerSample = (int) bitsPerSample / 8;
    for (int c = 0; c < (int) numChannels; ++c)
    {
        if (channels[c] == nullptr)
            continue;
        const auto* samples = frameBytes.get() + c * bytesPerSample;
        if (bytesPerSample == 3)
            convertChannel<3> (samples, bytesPerFrame, channels[c] + offset, count);
        else
            convertChannel<2> (samples, bytesPerFrame, channels[c] + offset, count);
    }
}
