/*
 * Checks a reader of 16 and 24-bit WAV files against the framework's own reader, which serves as
 * the reference. WAV files are made either by the framework's writer or chunk by chunk from a
 * small set of builders, so that odd layouts can be produced too. The same list of reads then runs
 * through both readers, and the results are compared bit for bit. Two further tests cover the
 * stream underneath: blocks read in order must not move it, and a refused stream must come back to
 * the caller still owned, at its old position and with its bytes intact.
 */
#include "engine/PcmWavFloatReader.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
// Three seconds, 132300 frames: 258 whole blocks of 512 and 204 frames more, so sequential reads
// also meet a partly filled last block.
constexpr int noiseLength = 3 * 44100;
constexpr int blockSize = 512;

/** Full-scale noise, left-justified to 32 bits as the framework's writers take it; the first two
    samples of each channel are the extremes, so that every file long enough holds both. */
std::vector<std::vector<int>> makeNoise (int numChannels, int numFrames, juce::int64 seed)
{
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (seed);
    std::vector<std::vector<int>> channels ((size_t) numChannels, std::vector<int> ((size_t) numFrames));
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            channels[(size_t) c][(size_t) i] = random.nextInt();

    for (int c = 0; c < numChannels; ++c)
    {
        // The other channel takes the extremes in the opposite order, so swapped channels show
        // from the first sample on.
        const auto first = c == 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        const auto second = c == 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
        // Needs at least one frame; the second extreme is left out for one-frame files.
        channels[(size_t) c][0] = first;
        if (numFrames > 1)
            channels[(size_t) c][1] = second;
    }
    return channels;
}

juce::File writeWithFramework (const juce::File& file, int bitsPerSample, int numChannels, int numFrames)
{
    const auto noise = makeNoise (numChannels, numFrames, numFrames * 4 + bitsPerSample + numChannels);
    std::vector<const int*> pointers;
    for (const auto& channel : noise)
        pointers.push_back (channel.data());
    // The writer finds the number of channels by a null pointer at the end of the array, not by a
    // count.
    pointers.push_back (nullptr);

    juce::WavAudioFormat wav;
    // The writer takes over the released stream. Its destruction on return completes the file, so
    // callers can open it straight away.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                          sampleRate, (unsigned int) numChannels,
                                                                          bitsPerSample, {}, 0));
    writer->write (pointers.data(), numFrames);
    return file;
}

// Writes the lowest numBytes bytes of the value, lowest first, and drops the rest: 0xfffe in two
// bytes becomes fe, ff.
void appendLittleEndian (juce::MemoryOutputStream& out, juce::uint32 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.writeByte ((char) (value >> (8 * i)));
}

struct Chunk
{
    const char* id;
    juce::MemoryBlock body;
    /** The size that the chunk's header states, when it is not the body's. */
    std::optional<juce::uint32> statedSize = {};
};

/** A RIFF file of these chunks, each padded to an even size. */
juce::MemoryBlock riffFile (const std::vector<Chunk>& chunks, const char* riffId = "RIFF")
{
    // The body is built first because the RIFF header in front of it has to state its size.
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    for (const auto& chunk : chunks)
    {
        body.write (chunk.id, 4);
        appendLittleEndian (body, chunk.statedSize.value_or ((juce::uint32) chunk.body.getSize()), 4);
        body.write (chunk.body.getData(), chunk.body.getSize());
        // The pad byte is not part of the size in the chunk's header: a 3-byte body states 3 but
        // takes 8 + 4 = 12 bytes in the file.
        if (chunk.body.getSize() % 2 != 0)
            body.writeByte (0);
    }
    juce::MemoryOutputStream file;
    file.write (riffId, 4);
    // Counts everything after this field, pad bytes included. A 16-byte format chunk and 400 bytes
    // of data give 4 + 24 + 408 = 436.
    appendLittleEndian (file, (juce::uint32) body.getDataSize(), 4);
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

constexpr juce::uint8 pcmGuid[16] = { 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr juce::uint8 floatGuid[16] = { 0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };

// The defaults describe 16-bit stereo PCM. Tests fill the fields by position, so their order
// matters: { 1, 2, 24, 8 } is tag, channels, bits and block size.
struct Format
{
    int tag = 1;
    int numChannels = 2;
    int bitsPerSample = 16;
    int blockAlign = 0;                     // 0: the one that channels and bits make
    const juce::uint8* subFormat = nullptr; // makes the chunk extensible
};

Chunk formatChunk (const Format& format)
{
    // 24-bit stereo makes 2 * 24 / 8 = 6 bytes a frame. A value given explicitly wins, which is
    // how a header that contradicts itself is made.
    const auto blockAlign = format.blockAlign != 0 ? format.blockAlign : format.numChannels * format.bitsPerSample / 8;
    juce::MemoryOutputStream out;
    appendLittleEndian (out, (juce::uint32) format.tag, 2);
    appendLittleEndian (out, (juce::uint32) format.numChannels, 2);
    appendLittleEndian (out, (juce::uint32) sampleRate, 4);
    appendLittleEndian (out, (juce::uint32) (blockAlign * sampleRate), 4);
    appendLittleEndian (out, (juce::uint32) blockAlign, 2);
    appendLittleEndian (out, (juce::uint32) format.bitsPerSample, 2);
    if (format.subFormat != nullptr)
    {
        // The extension's size leaves out this field itself: 2 bytes of valid bits, 4 of channel
        // mask and 16 of sub-format make 22. The chunk's body grows from 16 to 40 bytes.
        appendLittleEndian (out, 22, 2);
        appendLittleEndian (out, (juce::uint32) format.bitsPerSample, 2);
        appendLittleEndian (out, 0, 4); // no channel mask
        out.write (format.subFormat, 16);
    }
    return { "fmt ", out.getMemoryBlock() };
}

// The size is in bytes, not frames, and need not be a whole number of frames. Equal seeds give
// equal bytes, so a longer chunk begins with the content of a shorter one.
Chunk dataChunk (int numBytes, juce::int64 seed = 1)
{
    juce::MemoryBlock bytes ((size_t) numBytes);
    juce::Random random (seed);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);
    return { "data", bytes };
}

Chunk otherChunk (const char* id, int numBytes)
{
    return { id, juce::MemoryBlock ((size_t) numBytes, true) };
}

std::unique_ptr<juce::InputStream> streamOf (const juce::File& file)
{
    // Wrapped again as the base type, because create takes the caller's pointer by reference and a
    // pointer to the derived stream type would not bind to it.
    return std::unique_ptr<juce::InputStream> (file.createInputStream().release());
}

/** The files both readers read: the framework's writer's, 16 and 24-bit, mono and stereo, of
    lengths around a block and a few seconds of noise, and files written by hand. */
class WavFiles
{
public:
    // Makes 20 files with the framework's writer (two depths, two channel counts, five lengths)
    // and three by hand.
    WavFiles()
    {
        for (const auto bits : { 16, 24 })
            for (const auto numChannels : { 1, 2 })
                for (const auto numFrames : { 1, 511, 512, 513, noiseLength })
                    files.push_back (writeWithFramework (scratch.getChildFile (juce::String (bits) + "bit-"
                                                                               + juce::String (numChannels) + "ch-"
                                                                               + juce::String (numFrames) + ".wav"),
                                                         bits, numChannels, numFrames));

        const Format extensible { 0xfffe, 2, 24, 0, pcmGuid };
        files.push_back (writeByHand ("extensible.wav", { formatChunk (extensible), dataChunk (noiseLength * 6) }));
        // The 3-byte chunk is followed by a pad byte, so a reader that skips only the stated size
        // looks for the data chunk one byte early. The data itself ends in half a 16-bit sample,
        // which belongs to no frame.
        files.push_back (writeByHand ("odd-chunk.wav", { formatChunk ({ 1, 1, 16 }), otherChunk ("note", 3),
                                                         dataChunk (noiseLength * 2 + 1) }));
        // 4205 bytes hold 700 frames of 6 bytes and 5 bytes left over. The odd size also puts a
        // pad byte before the chunk that follows.
        files.push_back (writeByHand ("odd-data-then-list.wav", { formatChunk ({ 1, 2, 24 }), dataChunk (6 * 700 + 5),
                                                                  otherChunk ("LIST", 12) }));
    }

    testsupport::ScratchFolder scratch;
    std::vector<juce::File> files;

private:
    juce::File writeByHand (const juce::String& name, const std::vector<Chunk>& chunks) const
    {
        return scratch.writeFile (name, riffFile (chunks));
    }
};

/** Where a read goes: its start, its length and the destination channels it fills (a null
    channel stands for one the caller does not want). */
struct Read
{
    // May be negative or lie past the end of the file.
    juce::int64 start;
    int length;
    std::vector<bool> channels = { true, true };
};

/** The reads for a file of this length: sequential blocks through it and past its end, blocks
    across its ends, single samples, random jumps both ways, and uneven destination channels. */
std::vector<Read> readsFor (juce::int64 length)
{
    std::vector<Read> reads;
    // Running to length + blockSize guarantees a read wholly past the end: for 513 frames the
    // starts are 0, 512 and 1024.
    for (juce::int64 start = 0; start < length + blockSize; start += blockSize)
        reads.push_back ({ start, blockSize });

    // 100 samples inside the file and 412 past it; in a one-frame file the read starts at -99 and
    // crosses both ends.
    reads.push_back ({ length - 100, blockSize });
    reads.push_back ({ length - 1, 1 });
    reads.push_back ({ 0, 1 });
    // 300 samples before the file, then its first 212 if it has that many.
    reads.push_back ({ -300, blockSize });
    // Covers -513 to -2, so it ends before the first sample.
    reads.push_back ({ -blockSize - 1, blockSize });
    reads.push_back ({ length + 10, 3 });
    reads.push_back ({ 0, (int) length + 20000 }); // more than the reader's buffer holds

    // Seeded by the length, so each file gets the same jumps on every run. Starts range from -1000
    // to length + 999, lengths from 1 to 3000.
    juce::Random random (length);
    for (int i = 0; i < 40; ++i)
        reads.push_back ({ random.nextInt ((int) length + 2000) - 1000, 1 + random.nextInt (3000) });

    // These four ask for fewer channels than a stereo file has, leave out one of two, or ask for
    // more than any of the files has.
    reads.push_back ({ 5, blockSize, { true } });
    reads.push_back ({ 5, blockSize, { false, true } });
    reads.push_back ({ 5, blockSize, { true, false } });
    reads.push_back ({ 7, blockSize, { true, true, true } });
    return reads;
}

struct ReadResult
{
    bool ok = false;
    std::vector<std::vector<float>> channels;
};

/** Reads through AudioFormatReader::read (float* const*...) into buffers that start out filled with
    NaN, so that samples a reader should not touch are compared too. */
ReadResult readThrough (juce::AudioFormatReader& reader, const Read& read)
{
    ReadResult result;
    const auto untouched = std::numeric_limits<float>::quiet_NaN();
    result.channels.assign (read.channels.size(), std::vector<float> ((size_t) read.length, untouched));
    std::vector<float*> pointers;
    // An unwanted channel is passed as null but still counted, so the channels after it keep their
    // index. Its buffer stays all NaN in the result.
    for (size_t c = 0; c < read.channels.size(); ++c)
        pointers.push_back (read.channels[c] ? result.channels[c].data() : nullptr);
    result.ok = reader.read (pointers.data(), (int) pointers.size(), read.start, read.length);
    return result;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // Compares bytes because NaN never equals itself, so == would fail on samples both readers
    // left alone. It also tells 0.0 from -0.0. The size check comes first to keep memcmp within
    // both buffers.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (PcmWavFloatReader, GivesTheFrameworksFloatsBitForBit)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    WavFiles wavFiles;

    for (const auto& file : wavFiles.files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        std::unique_ptr<juce::AudioFormatReader> theirs (formats.createReaderFor (file));
        // Each reader has a stream of its own, so neither disturbs the other's position.
        auto stream = streamOf (file);
        const auto ours = PcmWavFloatReader::create (stream);
        ASSERT_NE (theirs, nullptr);
        ASSERT_NE (ours, nullptr);
        EXPECT_EQ (stream, nullptr) << "the reader owns the stream";

        EXPECT_EQ (ours->sampleRate, theirs->sampleRate);
        EXPECT_EQ (ours->bitsPerSample, theirs->bitsPerSample);
        EXPECT_EQ (ours->lengthInSamples, theirs->lengthInSamples);
        EXPECT_EQ (ours->numChannels, theirs->numChannels);
        // Not compared with the framework's reader: the flag says that samples arrive as floats
        // already and need no conversion from integers.
        EXPECT_TRUE (ours->usesFloatingPointData);

        // All reads go through the same two readers in turn, so each one also starts from whatever
        // position and buffer the one before left behind.
        for (const auto& read : readsFor (theirs->lengthInSamples))
        {
            const auto expected = readThrough (*theirs, read);
            const auto actual = readThrough (*ours, read);
            EXPECT_EQ (actual.ok, expected.ok);
            for (size_t c = 0; c < read.channels.size(); ++c)
                ASSERT_TRUE (sameBits (actual.channels[c], expected.channels[c]))
                    << "channel " << c << " of " << read.length << " samples from " << read.start << " into "
                    << read.channels.size() << " channels";
        }
    }
}

namespace
{
/** A memory stream that counts the times it is moved. */
class CountingStream : public juce::MemoryInputStream
{
public:
    // The stream keeps its own copy of the bytes, so it does not depend on the block passed in.
    explicit CountingStream (const juce::MemoryBlock& bytes) : juce::MemoryInputStream (bytes, true) {}

    bool setPosition (juce::int64 position) override
    {
        // Counts every call, even one to the position the stream is already at.
        ++moves;
        return juce::MemoryInputStream::setPosition (position);
    }

    int moves = 0;
};
} // namespace

TEST (PcmWavFloatReader, ReadsSequentialBlocksWithoutMovingTheStream)
{
    const auto bytes = riffFile ({ formatChunk ({ 1, 2, 24 }), dataChunk (6 * blockSize * 20) });
    std::unique_ptr<juce::InputStream> stream = std::make_unique<CountingStream> (bytes);
    // Taken before create empties the pointer. It stays valid as long as the reader, which then
    // owns the stream, is alive.
    auto& counting = static_cast<CountingStream&> (*stream);
    const auto reader = PcmWavFloatReader::create (stream);
    ASSERT_NE (reader, nullptr);

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    ASSERT_TRUE (reader->read (channels, 2, 0, blockSize));
    // Counted after the first read, so moves made while parsing the header and reaching the first
    // sample are left out.
    const auto movesToStart = counting.moves;
    for (int block = 1; block < 20; ++block)
        ASSERT_TRUE (reader->read (channels, 2, (juce::int64) block * blockSize, blockSize));
    EXPECT_EQ (counting.moves, movesToStart);

    // The stream now stands after block 19, so going back to 0 must cost exactly one move. This
    // also shows that the counter works.
    ASSERT_TRUE (reader->read (channels, 2, 0, blockSize));
    EXPECT_EQ (counting.moves, movesToStart + 1) << "a jump moves the stream";
}

TEST (PcmWavFloatReader, RefusesWhatItDoesNotReadAndLeavesTheStreamWhereItWas)
{
    testsupport::ScratchFolder scratch;
    juce::AudioBuffer<float> tone (1, 2000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f);
    juce::MemoryBlock flac;
    {
        // The inner scope destroys the writer, and with it the stream it owns, before flac is
        // used; until then the encoded bytes may be incomplete.
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (flac, false), sampleRate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    const auto fmt16 = formatChunk ({ 1, 2, 16 });
    auto cutShort = riffFile ({ fmt16, dataChunk (4000) });
    // The data chunk still states 4000 bytes, but only 3996 are left.
    cutShort.setSize (cutShort.getSize() - 4);
    // A RIFF chunk that ends where the data chunk begins, as some recorders leave it.
    auto riffEndsBeforeData = riffFile ({ fmt16, dataChunk (400) });
    // "WAVE", the format chunk's header and its 16-byte body: 4 + 8 + 16 = 28.
    const auto sizeUpToData = (juce::uint32) (4 + 8 + fmt16.body.getSize());
    // Offset 4 is the RIFF size, right after the four id bytes. The data chunk itself stays whole.
    riffEndsBeforeData.copyFrom (&sizeUpToData, 4, 4);
    juce::MemoryBlock garbage (300);
    juce::Random random (7);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    // Several cases sit just beyond a limit: the short header has 11 of the 12 bytes up to the end
    // of "WAVE", 3 bytes of data miss a 4-byte frame by one, and a stated block size of 8
    // contradicts the 6 bytes of 24-bit stereo.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "FLAC", flac },
        { "garbage", garbage },
        { "nothing", {} },
        { "a header cut short", juce::MemoryBlock ("RIFF\x10\0\0\0WAV", 11) },
        { "RF64", riffFile ({ otherChunk ("ds64", 28), fmt16, dataChunk (400) }, "RF64") },
        { "float samples", riffFile ({ formatChunk ({ 3, 2, 32 }), dataChunk (800) }) },
        { "extensible float samples", riffFile ({ formatChunk ({ 0xfffe, 2, 32, 0, floatGuid }), dataChunk (800) }) },
        { "8-bit samples", riffFile ({ formatChunk ({ 1, 2, 8 }), dataChunk (400) }) },
        { "32-bit integer samples", riffFile ({ formatChunk ({ 1, 2, 32 }), dataChunk (800) }) },
        { "three channels", riffFile ({ formatChunk ({ 1, 3, 16 }), dataChunk (600) }) },
        { "a block size that is not the frame's", riffFile ({ formatChunk ({ 1, 2, 24, 8 }), dataChunk (800) }) },
        { "a data chunk past the stream's end", cutShort },
        { "an empty data chunk", riffFile ({ fmt16, dataChunk (0) }) },
        { "data shorter than a frame", riffFile ({ fmt16, dataChunk (3) }) },
        { "data before the format", riffFile ({ dataChunk (400), fmt16 }) },
        { "no data", riffFile ({ fmt16 }) },
        { "two data chunks", riffFile ({ fmt16, dataChunk (400), dataChunk (800) }) },
        { "an empty unknown chunk before the data", riffFile ({ fmt16, otherChunk ("xyz ", 0), dataChunk (400) }) },
        { "a RIFF chunk that ends before the data", riffEndsBeforeData },
    };

    // The content starts at offset 5 rather than 0, so a create that simply rewinds to the
    // beginning after refusing is caught.
    constexpr int leadingBytes = 5;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock withLead (leadingBytes, true);
        withLead.append (c.bytes.getData(), c.bytes.getSize());
        std::unique_ptr<juce::InputStream> stream = std::make_unique<juce::MemoryInputStream> (withLead, true);
        stream->setPosition (leadingBytes);

        EXPECT_EQ (PcmWavFloatReader::create (stream), nullptr);
        // Must stop here on failure, as the lines below use the stream.
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getPosition(), leadingBytes);
        juce::MemoryBlock rest;
        // Reads on from the restored position, to check that the stream really delivers the
        // content again and does not merely report the right position.
        stream->readIntoMemoryBlock (rest);
        // Built from ranges, so zero bytes count as content instead of ending the strings.
        EXPECT_EQ (std::string (rest.begin(), rest.end()), std::string (c.bytes.begin(), c.bytes.end()));
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::InputStream> flacStream = std::make_unique<juce::MemoryInputStream> (flac, true);
    // Stops the test if the stream was accepted, since the pointer handed to the framework next
    // would then be empty.
    ASSERT_EQ (PcmWavFloatReader::create (flacStream), nullptr);
    EXPECT_NE (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (flacStream))), nullptr)
        << "the framework still opens the refused stream";
}
