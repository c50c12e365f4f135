#include "engine/QFSampleFileCheck.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/ReentrantReader.h"
#include "support/StreamingRig.h"
#include "support/ThreadCallCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace testsupport;
using Container = QFSampleFileCheck::Container;

namespace
{
//==================================================================================================
// Bytes of files that are not what they say, made here so that every field is plain to see.

struct Builder
{
    juce::MemoryOutputStream out;

    Builder& id (const char* text)
    {
        out.write (text, 4);
        return *this;
    }
    Builder& le16 (int value)
    {
        out.writeShort ((short) value);
        return *this;
    }
    Builder& le32 (juce::uint32 value)
    {
        out.writeInt ((int) value);
        return *this;
    }
    Builder& be16 (int value)
    {
        out.writeShortBigEndian ((short) value);
        return *this;
    }
    Builder& be32 (juce::uint32 value)
    {
        out.writeIntBigEndian ((int) value);
        return *this;
    }
    Builder& bytes (const juce::MemoryBlock& block)
    {
        out.write (block.getData(), block.getSize());
        return *this;
    }
    Builder& fill (int count, juce::uint8 value = 0)
    {
        out.writeRepeatedByte (value, (size_t) count);
        return *this;
    }
    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
};

juce::MemoryBlock randomBytes (int count, juce::int64 seed = 75)
{
    juce::MemoryBlock block ((size_t) count);
    juce::Random random (seed);
    random.fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

constexpr int wavPcm = 1, wavAdpcm = 2, wavFloat = 3, wavMpeg = 0x50, wavMp3 = 0x55, wavUnknown = 0x1234;

struct WavHeader
{
    int tag = wavPcm;
    int channels = 1;
    juce::uint32 rate = 44100;
    int bits = 16;
};

/** A 'fmt ' chunk of the fields. */
juce::MemoryBlock formatChunk (const WavHeader& header)
{
    const auto blockAlign = header.channels * header.bits / 8;
    return Builder()
        .id ("fmt ")
        .le32 (16)
        .le16 (header.tag)
        .le16 (header.channels)
        .le32 (header.rate)
        .le32 (header.rate * (juce::uint32) blockAlign)
        .le16 (blockAlign)
        .le16 (header.bits)
        .block();
}

/** RIFF/WAVE whose size field is the real one, around the chunks. */
juce::MemoryBlock riffWave (const juce::MemoryBlock& chunks)
{
    return Builder().id ("RIFF").le32 ((juce::uint32) chunks.getSize() + 4).id ("WAVE").bytes (chunks).block();
}

juce::MemoryBlock dataChunk (int bytes)
{
    return Builder().id ("data").le32 ((juce::uint32) bytes).bytes (randomBytes (bytes)).block();
}

juce::MemoryBlock wav (const WavHeader& header, int dataBytes = 8192)
{
    return riffWave (Builder().bytes (formatChunk (header)).bytes (dataChunk (dataBytes)).block());
}

/** A 16-bit mono WAV with a chunk whose size says 0x7ffffff0 while 602 bytes follow it, then the data. */
juce::MemoryBlock wavWithOversizedChunk (const char* chunkId)
{
    return riffWave (Builder()
                         .bytes (formatChunk ({}))
                         .id (chunkId)
                         .le32 (0x7ffffff0)
                         .bytes (randomBytes (602, 1))
                         .bytes (dataChunk (19000))
                         .block());
}

/** An AIFF of 16-bit mono frames, the common chunk after the sound data when asked. */
juce::MemoryBlock aiff (juce::uint32 frames, int soundBytes, bool commonLast = false,
                        const juce::MemoryBlock& extraChunk = {})
{
    const auto common = Builder()
                            .id ("COMM")
                            .be32 (18)
                            .be16 (1)
                            .be32 (frames)
                            .be16 (16)
                            .bytes (juce::MemoryBlock ("\x40\x0e\xac\x44\0\0\0\0\0\0", 10)) // 44100
                            .block();
    const auto sound = Builder()
                           .id ("SSND")
                           .be32 ((juce::uint32) soundBytes + 8)
                           .be32 (0)
                           .be32 (0)
                           .bytes (randomBytes (soundBytes))
                           .block();
    Builder chunks;
    chunks.bytes (commonLast ? sound : common).bytes (extraChunk).bytes (commonLast ? common : sound);
    const auto body = chunks.block();
    return Builder().id ("FORM").be32 ((juce::uint32) body.getSize() + 4).id ("AIFF").bytes (body).block();
}

/** The AIFF with another size in its FORM header. */
juce::MemoryBlock withFormSize (juce::MemoryBlock aiffBytes, juce::uint32 size)
{
    auto* bytes = static_cast<juce::uint8*> (aiffBytes.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (size >> (24 - 8 * i));
    return aiffBytes;
}

/** fLaC with a stream info block of the fields (16-bit mono at 44.1 kHz), then random frames. */
juce::MemoryBlock flac (juce::uint64 totalSamples, juce::uint32 secondBlockLength = 0)
{
    Builder b;
    b.id ("fLaC").out.writeByte (secondBlockLength > 0 ? 0x00 : (char) 0x80); // last block unless one follows
    b.out.writeByte (0);
    b.out.writeByte (0);
    b.out.writeByte (34);
    b.be16 (4096).be16 (4096).fill (6);
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of samples.
    const juce::uint64 packed =
        (juce::uint64) 44100 << 44 | (juce::uint64) 0 << 41 | (juce::uint64) 15 << 36 | (totalSamples & 0xfffffffffULL);
    b.be32 ((juce::uint32) (packed >> 32)).be32 ((juce::uint32) packed).fill (16);
    if (secondBlockLength > 0)
    {
        b.out.writeByte ((char) 0x84); // last, a Vorbis comment
        b.out.writeByte ((char) (secondBlockLength >> 16));
        b.out.writeByte ((char) (secondBlockLength >> 8));
        b.out.writeByte ((char) secondBlockLength);
    }
    b.out.writeByte ((char) 0xff);
    b.out.writeByte ((char) 0xf8);
    return b.bytes (randomBytes (3000)).block();
}

/** A stereo FLAC written by the framework whose stream info then says three channels. */
juce::MemoryBlock flacWithMoreChannelsThanItsFrames()
{
    juce::MemoryBlock bytes;
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> audio (2, 9000);
        for (int k = 0; k < audio.getNumSamples(); ++k)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, k, 0.5f * (float) std::sin (0.01 * k * (c + 1)));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    // Byte 20: the stream info's 12th byte, whose bits 3..1 hold the channel count less one.
    auto* channelsByte = static_cast<juce::uint8*> (bytes.getData()) + 20;
    *channelsByte = (juce::uint8) ((*channelsByte & ~0x0e) | 2 << 1);
    return bytes;
}

/** An ID3v2.3 tag of the given declared size, with that many bytes after its header when real. */
juce::MemoryBlock id3Tag (int declaredSize, int actualSize)
{
    Builder b;
    b.out.write ("ID3\x03\x00\x00", 6);
    for (const int shift : { 21, 14, 7, 0 })
        b.out.writeByte ((char) ((declaredSize >> shift) & 0x7f));
    return b.fill (actualSize).block();
}

/** Silent MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz, mono: 417 bytes each, all side
    information and main data zero, which decode to silence. */
juce::MemoryBlock silentMp3Frames (int count)
{
    Builder b;
    for (int i = 0; i < count; ++i)
        b.bytes (juce::MemoryBlock ("\xff\xfb\x90\xc0", 4)).fill (417 - 4);
    return b.block();
}

juce::MemoryBlock withMagic (const char* magic, int magicLength, int garbageBytes = 65536)
{
    return Builder().bytes (juce::MemoryBlock (magic, (size_t) magicLength)).bytes (randomBytes (garbageBytes)).block();
}

struct HostileSample
{
    juce::String name;
    juce::MemoryBlock bytes;
};

std::vector<HostileSample> hostileSamples()
{
    std::vector<HostileSample> samples;
    for (const auto* extension : { "wav", "aif", "aiff", "flac", "ogg", "mp3" })
        samples.push_back ({ juce::String ("random.") + extension, randomBytes (65536) });

    samples.push_back ({ "riff-wave-garbage.wav", withMagic ("RIFF\xf8\xff\0\0WAVE", 12) });
    samples.push_back ({ "rf64-wave-garbage.wav", withMagic ("RF64\xff\xff\xff\xffWAVE", 12) });
    samples.push_back ({ "form-aiff-garbage.aif", withMagic ("FORM\0\1\0\0AIFF", 12) });
    samples.push_back ({ "form-aifc-garbage.aif", withMagic ("FORM\0\1\0\0AIFC", 12) });
    samples.push_back ({ "flac-garbage.flac", withMagic ("fLaC", 4) });
    samples.push_back ({ "ogg-garbage.ogg", withMagic ("OggS", 4) });
    samples.push_back ({ "id3-garbage.mp3", Builder().bytes (id3Tag (32, 32)).bytes (randomBytes (65536)).block() });

    // Format chunks that the WAV reader would misread or refuse: another reader then took the bytes.
    samples.push_back ({ "adpcm.wav", wav ({ wavAdpcm, 1, 44100, 4 }) });
    samples.push_back ({ "mpeg.wav", wav ({ wavMpeg, 1, 44100, 0 }) });
    samples.push_back ({ "mp3-tag.wav", wav ({ wavMp3, 2, 44100, 0 }) });
    samples.push_back ({ "unknown-tag.wav", wav ({ wavUnknown, 1, 44100, 16 }) });
    samples.push_back ({ "zero-channels.wav", wav ({ wavPcm, 0, 44100, 16 }) });
    samples.push_back ({ "zero-bits.wav", wav ({ wavPcm, 1, 44100, 0 }) });
    samples.push_back ({ "zero-rate.wav", wav ({ wavPcm, 1, 0, 16 }) });
    samples.push_back ({ "twelve-bits.wav", wav ({ wavPcm, 1, 44100, 12 }) });
    samples.push_back ({ "float-16-bits.wav", wav ({ wavFloat, 1, 44100, 16 }) });
    samples.push_back ({ "many-channels.wav", wav ({ wavPcm, 4000, 44100, 16 }) });
    samples.push_back ({ "no-format-chunk.wav", riffWave (dataChunk (8192)) });
    samples.push_back (
        { "data-before-format.wav", riffWave (Builder().bytes (dataChunk (8192)).bytes (formatChunk ({})).block()) });
    samples.push_back (
        { "data-past-the-end.wav",
          riffWave (Builder().bytes (formatChunk ({})).id ("data").le32 (0x40000000).fill (8192).block()) });

    // Chunks whose declared size the framework's readers allocate.
    samples.push_back ({ "oversized-bext.wav", wavWithOversizedChunk ("bext") });
    samples.push_back ({ "oversized-smpl.wav", wavWithOversizedChunk ("smpl") });
    samples.push_back (
        { "oversized-inst.aif", aiff (1000, 2000, false, Builder().id ("INST").be32 (0x7ffffff0).fill (600).block()) });
    samples.push_back ({ "frames-past-the-sound.aif", aiff (0x7fffffff, 2000, true) });
    samples.push_back ({ "zero-frames.aif", aiff (0, 2000) });
    samples.push_back ({ "flac-length-past-the-file.flac", flac (0xfffffffffULL) });
    samples.push_back ({ "flac-block-past-the-end.flac", flac (4096, 0xfffff0) });
    // Frames with fewer channels than the stream info: the framework's reader reads past them.
    samples.push_back ({ "flac-frames-with-fewer-channels.flac", flacWithMoreChannelsThanItsFrames() });

    // MP3 that does not start like MP3.
    samples.push_back (
        { "one-frame-then-garbage.mp3", Builder().bytes (silentMp3Frames (1)).bytes (randomBytes (8192)).block() });
    samples.push_back (
        { "frames-after-garbage.mp3", Builder().bytes (randomBytes (1000)).bytes (silentMp3Frames (20)).block() });
    samples.push_back (
        { "id3-past-the-end.mp3", Builder().bytes (id3Tag (1 << 20, 16)).bytes (silentMp3Frames (4)).block() });

    samples.push_back ({ "empty.wav", {} });
    samples.push_back ({ "three-bytes.mp3", juce::MemoryBlock ("\xff\xfb\x90", 3) });
    return samples;
}

/** A stream over bytes in memory that counts the bytes read through it. */
class CountingStream : public juce::MemoryInputStream
{
public:
    CountingStream (const juce::MemoryBlock& block, juce::int64& counter)
        : juce::MemoryInputStream (block, false), bytesRead (counter)
    {
    }

    int read (void* destination, int count) override
    {
        const auto got = juce::MemoryInputStream::read (destination, count);
        bytesRead += juce::jmax (0, got);
        return got;
    }

private:
    juce::int64& bytesRead;
};

/** What refusing a file may cost: its headers are read, no more. */
constexpr juce::int64 refusalReadBound = 4096;
/** Opening, reading or refusing a file allocates nothing the size of a declared field: at most
    this at once (a FLAC frame of the largest block size takes half of it). */
constexpr size_t allocationBound = 1 << 20;

//==================================================================================================
// Real files of every format, written by the framework's writers, and MP3 frames made here.

struct RealSample
{
    juce::String name;
    Container container;
    int channels;
    juce::int64 length; // exact, or 0 where the codec pads or decodes its own length
};

juce::AudioBuffer<float> sine (int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < length; ++k)
            audio.setSample (c, k, 0.5f * (float) std::sin (0.0627 * k * (c + 1)));
    return audio;
}

juce::File writeWithFramework (juce::AudioFormat& format, const juce::File& file, int channels, int length, int bits,
                               const juce::StringPairArray& metadata = {}, int quality = 0)
{
    file.deleteFile();
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), 44100.0, (unsigned int) channels, bits, metadata, quality));
    if (writer == nullptr)
        return {};
    out.release(); // the writer owns it
    const auto audio = sine (channels, length);
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    return file;
}

struct SampleFileCheckFixture : ::testing::Test
{
    StreamingRig rig;

    std::vector<std::pair<RealSample, juce::File>> writeRealSamples()
    {
        constexpr int length = 9000;
        juce::WavAudioFormat wavFormat;
        juce::AiffAudioFormat aiffFormat;
        juce::FlacAudioFormat flacFormat;
        juce::OggVorbisAudioFormat oggFormat;
        const auto at = [this] (const juce::String& name) { return rig.scratch.getChildFile (name); };
        const auto bext = juce::WavAudioFormat::createBWAVMetadata ("take 1", "Plinkmoor", "ref", juce::Time(), 0, {});

        std::vector<std::pair<RealSample, juce::File>> written;
        const auto add = [&] (RealSample sample, const juce::File& file) { written.emplace_back (sample, file); };
        for (const int bits : { 8, 16, 24, 32 })
            add ({ "wav-" + juce::String (bits), Container::wav, 2, length },
                 writeWithFramework (wavFormat, at ("real-" + juce::String (bits) + ".wav"), 2, length, bits));
        add ({ "wav-with-bext", Container::wav, 1, length },
             writeWithFramework (wavFormat, at ("real-bext.wav"), 1, length, 16, bext));
        for (const int bits : { 16, 24 })
        {
            add ({ "aiff-" + juce::String (bits), Container::aiff, 2, length },
                 writeWithFramework (aiffFormat, at ("real-" + juce::String (bits) + ".aif"), 2, length, bits));
            add ({ "flac-" + juce::String (bits), Container::flac, 2, length },
                 writeWithFramework (flacFormat, at ("real-" + juce::String (bits) + ".flac"), 2, length, bits));
        }
        add ({ "ogg", Container::oggVorbis, 2, length },
             writeWithFramework (oggFormat, at ("real.ogg"), 2, length, 16, {}, 5));
        add ({ "mp3", Container::mp3, 1, 0 }, rig.scratch.writeFile ("real.mp3", silentMp3Frames (40)));
        add ({ "mp3-with-id3", Container::mp3, 1, 0 },
             rig.scratch.writeFile ("tagged.mp3",
                                    Builder().bytes (id3Tag (64, 64)).bytes (silentMp3Frames (40)).block()));
        return written;
    }
};
} // namespace

// Every way a sample file is opened (the pool's readers, the framework's formats by stream and by
// file name) refuses bytes that are not a file its reader reads safely, having read only headers
// and allocated nothing of what a header declares.
TEST_F (SampleFileCheckFixture, HostileFilesAreRefusedCheaplyByEveryWayOfOpeningThem)
{
    for (const auto& sample : hostileSamples())
    {
        SCOPED_TRACE (sample.name);
        const auto file = rig.scratch.writeFile ("hostile/" + sample.name, sample.bytes);

        juce::int64 bytesRead = 0;
        ThreadCallCounter::Scope counted;
        const auto opens = [] (auto reader) { return reader != nullptr; };
        EXPECT_FALSE (
            opens (createSampleReader (rig.formats, std::make_unique<CountingStream> (sample.bytes, bytesRead))))
            << "the pool's sample reader";
        EXPECT_FALSE (opens (std::unique_ptr<juce::AudioFormatReader> (rig.formats.createReaderFor (file))))
            << "the formats by file name";
        EXPECT_FALSE (opens (std::unique_ptr<juce::AudioFormatReader> (
            rig.formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (sample.bytes, false)))))
            << "the formats by stream";
        EXPECT_FALSE (opens (rig.pool->acquire (qfl::File (file.getFullPathName()), 0))) << "the pool";
        const auto counts = counted.get();

        EXPECT_LE (bytesRead, refusalReadBound);
        if (ThreadCallCounter::isAvailable())
        {
            EXPECT_LE (counts.largestAllocation, allocationBound);
        }
    }
    EXPECT_EQ (rig.pool->getNumHandles(), 0);
}

TEST_F (SampleFileCheckFixture, RealFilesOfEveryFormatKeepOpening)
{
    for (const auto& [sample, file] : writeRealSamples())
    {
        SCOPED_TRACE (sample.name);
        ASSERT_TRUE (file.existsAsFile());
        juce::FileInputStream in (file);
        EXPECT_EQ (QFSampleFileCheck::containerOf (in), sample.container);
        EXPECT_EQ (in.getPosition(), 0);

        const auto reader = createSampleReader (rig.formats, file.createInputStream());
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, sample.channels);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        if (sample.length > 0)
            EXPECT_EQ (reader->lengthInSamples, sample.length);
        else
            EXPECT_GT (reader->lengthInSamples, 0);
        EXPECT_NE (std::unique_ptr<juce::AudioFormatReader> (rig.formats.createReaderFor (file)), nullptr);

        auto handle = rig.pool->acquire (qfl::File (file.getFullPathName()), 0);
        ASSERT_NE (handle, nullptr);
        EXPECT_EQ (handle->getLengthInSamples(), reader->lengthInSamples);
        rig.pool->release (std::move (handle));
    }
}

// What a careless writer or a file cut short leaves, which no reader acts on: the container's size
// passing the end of the file, and an odd last chunk without its pad byte.
TEST_F (SampleFileCheckFixture, ContainerSizesPastTheEndOfTheFileOnlyEndTheWalk)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        Container container;
        juce::int64 length;
    } cases[] = {
        { "riff-size-past-the-end.wav",
          Builder().id ("RIFF").le32 (0x7ffffff0).id ("WAVE").bytes (formatChunk ({})).bytes (dataChunk (800)).block(),
          Container::wav, 400 },
        { "odd-data-without-pad.wav",
          riffWave (Builder().bytes (formatChunk ({ wavPcm, 1, 44100, 8 })).bytes (dataChunk (801)).block()),
          Container::wav, 801 },
        { "form-size-past-the-end.aif", withFormSize (aiff (1000, 2000), 0x7ffffff0), Container::aiff, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryInputStream in (c.bytes, false);
        EXPECT_EQ (QFSampleFileCheck::containerOf (in), c.container);
        const auto reader =
            createSampleReader (rig.formats, std::make_unique<juce::MemoryInputStream> (c.bytes, false));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.length);
    }
}

// Real files with bytes changed or cut short: whatever still opens reads without a crash, a hang
// or an allocation the size of a declared field (the framework's FLAC reader once read past the
// channels of frames that contradict the stream info).
TEST_F (SampleFileCheckFixture, MutatedRealFilesOpenOnlyAsFarAsTheyReadSafely)
{
    constexpr int mutationsPerFile = 400;
    constexpr int readLength = 4096;
    juce::Random random (75);
    juce::AudioBuffer<float> buffer (2, readLength);
    for (const auto& [sample, file] : writeRealSamples())
    {
        SCOPED_TRACE (sample.name);
        juce::MemoryBlock original;
        ASSERT_TRUE (file.loadFileAsData (original));
        for (int i = 0; i < mutationsPerFile; ++i)
        {
            auto bytes = original;
            auto* data = static_cast<juce::uint8*> (bytes.getData());
            // The headers, where a changed byte changes what a reader believes, or the first frames.
            const auto span = juce::jmin (i % 2 == 0 ? 64 : 4096, (int) bytes.getSize());
            for (int edit = 1 + random.nextInt (8); --edit >= 0;)
                data[random.nextInt (span)] = (juce::uint8) random.nextInt (256);
            if (i % 10 == 0)
                bytes.setSize ((size_t) random.nextInt ((int) bytes.getSize()));

            ThreadCallCounter::Scope counted;
            auto stream = std::make_unique<juce::MemoryInputStream> (bytes, false);
            std::unique_ptr<juce::AudioFormatReader> reader (
                i % 3 == 0 ? rig.formats.createReaderFor (std::move (stream))
                           : createSampleReader (rig.formats, std::move (stream)).release());
            if (reader != nullptr)
                for (const auto start : { (juce::int64) 0, reader->lengthInSamples - readLength / 2,
                                          random.nextInt64() % (reader->lengthInSamples + 1) })
                    reader->read (&buffer, 0, readLength, start, true, true);
            if (ThreadCallCounter::isAvailable())
            {
                ASSERT_LE (counted.get().largestAllocation, allocationBound) << "mutation " << i;
            }
        }
    }
}
