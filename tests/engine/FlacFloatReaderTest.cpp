#include "engine/FlacFloatReader.h"
#include "support/ScratchFolder.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

using testsupport::ScratchFolder;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512; // what the read cache's workers read per call
constexpr int noiseLength = 3 * 44100;

/** How a test file is written: by the framework's writer at a quality option (1 gives short
    frames, 8 long ones), or by libFLAC's encoder for the depths that writer lacks. */
struct TestRecording
{
    const char* name;
    int bitsPerSample;
    int numChannels;
    int length;
    int quality; // 0: written by libFLAC's encoder
};

void PrintTo (const TestRecording& recording, std::ostream* out)
{
    *out << recording.name;
}

const TestRecording testRecordings[] = {
    { "Mono16One", 16, 1, 1, 1 },
    { "Stereo24One", 24, 2, 1, 8 },
    { "Stereo16Below4096", 16, 2, 4095, 1 },
    { "Mono24Below4096", 24, 1, 4095, 8 },
    { "Mono16Of4096", 16, 1, 4096, 8 },
    { "Stereo24Of4096", 24, 2, 4096, 1 },
    { "Stereo16Above4096", 16, 2, 4097, 8 },
    { "Mono24Above4096", 24, 1, 4097, 1 },
    { "Mono16NoiseShortFrames", 16, 1, noiseLength, 1 },
    { "Mono16NoiseLongFrames", 16, 1, noiseLength, 8 },
    { "Stereo16NoiseShortFrames", 16, 2, noiseLength, 1 },
    { "Stereo16NoiseLongFrames", 16, 2, noiseLength, 8 },
    { "Mono24NoiseShortFrames", 24, 1, noiseLength, 1 },
    { "Mono24NoiseLongFrames", 24, 1, noiseLength, 8 },
    { "Stereo24NoiseShortFrames", 24, 2, noiseLength, 1 },
    { "Stereo24NoiseLongFrames", 24, 2, noiseLength, 8 },
    { "Mono4Noise", 4, 1, 10000, 0 },
    { "Stereo8Noise", 8, 2, 10000, 0 },
    { "Mono12Noise", 12, 1, 10000, 0 },
    { "Stereo20Noise", 20, 2, 10000, 0 },
    { "Stereo32Noise", 32, 2, 10000, 0 },
};

/** Full-scale noise that starts with both extremes and holds values beyond them, which the writer clips. */
juce::AudioBuffer<float> makeNoise (int numChannels, int length)
{
    juce::Random random (4711);
    juce::AudioBuffer<float> audio (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, random.nextFloat() * 2.2f - 1.1f);
    const float extremes[] = { -1.0f, 1.0f, -1.5f, 1.5f };
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < std::min (length, 4); ++i)
            audio.setSample (c, i, extremes[(i + c) % 4]);
    return audio;
}

/** Noise over the whole range of the depth, starting with its extremes. */
std::vector<FLAC__int32> makeIntegerNoise (int bitsPerSample, int numSamples)
{
    const auto top = (juce::int64) 1 << (bitsPerSample - 1);
    juce::Random random (815);
    std::vector<FLAC__int32> samples ((size_t) numSamples);
    for (auto& sample : samples)
        sample = (FLAC__int32) (random.nextInt64() % top);
    samples[0] = (FLAC__int32) -top;
    samples[1] = (FLAC__int32) (top - 1);
    return samples;
}

bool writeWithFramework (const juce::File& file, const TestRecording& recording)
{
    juce::FlacAudioFormat format;
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), sampleRate, (unsigned) recording.numChannels, recording.bitsPerSample, {},
                                recording.quality));
    if (writer == nullptr)
        return false;
    out.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (makeNoise (recording.numChannels, recording.length), 0,
                                               recording.length);
}

bool writeWithEncoder (const juce::File& file, const TestRecording& recording, bool ogg = false)
{
    std::unique_ptr<FLAC__StreamEncoder, decltype (&FLAC__stream_encoder_delete)> encoder (
        FLAC__stream_encoder_new(), &FLAC__stream_encoder_delete);
    FLAC__stream_encoder_set_channels (encoder.get(), (unsigned) recording.numChannels);
    FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (unsigned) recording.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate (encoder.get(), (unsigned) sampleRate);
    FLAC__stream_encoder_set_streamable_subset (encoder.get(), false); // else no 4-bit depth
    const auto path = file.getFullPathName().toRawUTF8();
    const auto status = ogg ? FLAC__stream_encoder_init_ogg_file (encoder.get(), path, nullptr, nullptr)
                            : FLAC__stream_encoder_init_file (encoder.get(), path, nullptr, nullptr);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;
    const auto samples = makeIntegerNoise (recording.bitsPerSample, recording.length * recording.numChannels);
    return FLAC__stream_encoder_process_interleaved (encoder.get(), samples.data(), (unsigned) recording.length)
           && FLAC__stream_encoder_finish (encoder.get());
}

juce::File writeFile (const ScratchFolder& folder, const TestRecording& recording)
{
    const auto file = folder.getChildFile (juce::String (recording.name) + ".flac");
    const auto written =
        recording.quality > 0 ? writeWithFramework (file, recording) : writeWithEncoder (file, recording);
    EXPECT_TRUE (written) << recording.name;
    return file;
}

std::unique_ptr<juce::AudioFormatReader> openOurs (const juce::File& file)
{
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    auto reader = FlacFloatReader::create (stream);
    EXPECT_EQ (stream, nullptr) << "the reader takes the stream";
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> openFrameworks (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat format;
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    out.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The framework's floats of the whole file, read in sequential blocks from the start (a path on
    which its reader never seeks), served by its reader of a float WAV file of them. Any read then
    gets the framework's floats, with the base class's handling of ranges and channels.

    The framework's FLAC reader itself is no reference for jumps: it seeks to the multiple of 512
    below the target, and when a frame starts between the two it gives silence for the read. */
std::unique_ptr<juce::AudioFormatReader> openReference (const juce::File& flac, const ScratchFolder& folder)
{
    const auto framework = openFrameworks (flac);
    if (framework == nullptr)
        return nullptr;

    const auto length = (int) framework->lengthInSamples;
    const auto numChannels = (int) framework->numChannels;
    juce::AudioBuffer<float> floats (numChannels, length);
    for (int start = 0; start < length; start += blockSize)
    {
        float* channels[] = { floats.getWritePointer (0, start), floats.getWritePointer (numChannels - 1, start) };
        framework->read (channels, numChannels, start, std::min (blockSize, length - start));
    }

    const auto wav = folder.getChildFile (flac.getFileNameWithoutExtension() + "-floats.wav");
    if (! writeFloatWav (wav, floats))
        return nullptr;
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (wav.createInputStream().release(), true));
}

/** One call of AudioFormatReader::read (float* const* ...). */
struct ReadCall
{
    juce::int64 start;
    int length;
    int numDestChannels;
    bool firstChannelNull = false;
};

/** Whole-file sequential blocks (the last crossing the end), then reads around the edges, then
    seeded random jumps forwards and backwards with varying destination channels. */
std::vector<ReadCall> makeReadCalls (int length, int numChannels)
{
    std::vector<ReadCall> calls;
    for (juce::int64 start = 0; start < length; start += blockSize)
        calls.push_back ({ start, blockSize, numChannels });

    const juce::int64 end = length;
    calls.insert (calls.end(), { { -300, blockSize, numChannels },
                                 { -2000, blockSize, numChannels },
                                 { end - 1, 1, numChannels },
                                 { 0, 1, numChannels },
                                 { end / 2, 1, numChannels },
                                 { end + 100, blockSize, numChannels },
                                 { 1300, blockSize, numChannels }, // just past a frame start when frames are short
                                 { end - 200, blockSize, 2 },
                                 { 0, 700, 2, true },
                                 { -5, length + 10, numChannels } });

    juce::Random random (length);
    for (int i = 0; i < 60; ++i)
        calls.push_back ({ random.nextInt (length + 1200) - 600, 1 + random.nextInt (3000), 1 + random.nextInt (3),
                           random.nextInt (4) == 0 });
    return calls;
}

/** Destination channels filled with a marker, so that what a read leaves alone compares too. */
struct Destination
{
    explicit Destination (const ReadCall& call) : data ((size_t) (call.length * call.numDestChannels), marker)
    {
        for (int c = 0; c < call.numDestChannels; ++c)
            pointers.push_back (c == 0 && call.firstChannelNull ? nullptr : data.data() + c * call.length);
    }

    static constexpr float marker = -12345.0f;
    std::vector<float> data;
    std::vector<float*> pointers;
};

::testing::AssertionResult readsAlike (juce::AudioFormatReader& ours, juce::AudioFormatReader& framework,
                                       const ReadCall& call)
{
    Destination fromOurs (call), fromFramework (call);
    const auto oursDone = ours.read (fromOurs.pointers.data(), call.numDestChannels, call.start, call.length);
    const auto frameworkDone =
        framework.read (fromFramework.pointers.data(), call.numDestChannels, call.start, call.length);
    if (oursDone != frameworkDone)
        return ::testing::AssertionFailure()
               << "returns " << oursDone << " where the framework's returns " << frameworkDone;
    if (std::memcmp (fromOurs.data.data(), fromFramework.data.data(), fromOurs.data.size() * sizeof (float)) != 0)
        return ::testing::AssertionFailure() << "floats differ";
    return ::testing::AssertionSuccess();
}

std::string describe (const ReadCall& call)
{
    return "read at " + std::to_string (call.start) + " of " + std::to_string (call.length) + " into "
           + std::to_string (call.numDestChannels)
           + (call.firstChannelNull ? " channels, the first null" : " channels");
}

class FlacFloatReaderFiles : public ::testing::TestWithParam<TestRecording>
{
protected:
    ScratchFolder folder;
};

TEST_P (FlacFloatReaderFiles, GivesTheFrameworksFloatsBitForBit)
{
    const auto& recording = GetParam();
    const auto file = writeFile (folder, recording);
    const auto ours = openOurs (file);
    const auto framework = openFrameworks (file);
    const auto reference = openReference (file, folder);
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (framework, nullptr);
    ASSERT_NE (reference, nullptr);

    EXPECT_EQ (ours->sampleRate, framework->sampleRate);
    EXPECT_EQ (ours->bitsPerSample, framework->bitsPerSample);
    EXPECT_EQ (ours->lengthInSamples, framework->lengthInSamples);
    EXPECT_EQ (ours->lengthInSamples, recording.length);
    EXPECT_EQ (ours->numChannels, framework->numChannels);
    EXPECT_TRUE (ours->usesFloatingPointData);

    for (const auto& call : makeReadCalls (recording.length, recording.numChannels))
        EXPECT_TRUE (readsAlike (*ours, *reference, call)) << describe (call);
}

INSTANTIATE_TEST_SUITE_P (Files, FlacFloatReaderFiles, ::testing::ValuesIn (testRecordings),
                          [] (const auto& test) { return std::string (test.param.name); });

/** A file stream that counts its seeks and can be made to refuse them. */
class ProbeStream : public juce::InputStream
{
public:
    explicit ProbeStream (const juce::File& file) : source (file) {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    int read (void* destination, int count) override { return source.read (destination, count); }

    bool setPosition (juce::int64 position) override
    {
        ++seeks;
        return ! refuseSeeks && source.setPosition (position);
    }

    int seeks = 0;
    bool refuseSeeks = false;

private:
    juce::FileInputStream source;
};

/** A long noise file read through a ProbeStream, beside the framework's reader of it. */
class FlacFloatReaderStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (writeWithFramework (file, recording));
        std::unique_ptr<juce::InputStream> stream = std::make_unique<ProbeStream> (file);
        probe = static_cast<ProbeStream*> (stream.get());
        ours = FlacFloatReader::create (stream);
        framework = openFrameworks (file);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (framework, nullptr);
    }

    ScratchFolder folder;
    const TestRecording recording { "Stereo24", 24, 2, noiseLength, 8 };
    const juce::File file = folder.getChildFile ("noise.flac");
    ProbeStream* probe = nullptr; // owned by ours
    std::unique_ptr<juce::AudioFormatReader> ours, framework;
};

TEST_F (FlacFloatReaderStream, SequentialBlocksDecodeOnWithoutSeeking)
{
    const auto seeksWhenOpened = probe->seeks;
    for (juce::int64 start = 0; start < recording.length; start += blockSize)
        ASSERT_TRUE (readsAlike (*ours, *framework, { start, blockSize, 2 })) << start;
    EXPECT_EQ (probe->seeks, seeksWhenOpened);

    // A jump seeks once, and the blocks after it decode on from there.
    ASSERT_TRUE (readsAlike (*ours, *framework, { 10000, blockSize, 2 }));
    const auto seeksAfterJump = probe->seeks;
    EXPECT_GT (seeksAfterJump, seeksWhenOpened);
    for (juce::int64 start = 10000 + blockSize; start < 30000; start += blockSize)
        ASSERT_TRUE (readsAlike (*ours, *framework, { start, blockSize, 2 })) << start;
    EXPECT_EQ (probe->seeks, seeksAfterJump);
}

TEST_F (FlacFloatReaderStream, AFailedSeekReadsAsSilenceForAFrameAndTheNextSeekRecovers)
{
    const ReadCall far { 70000, blockSize, 2 };
    probe->refuseSeeks = true;
    const auto silent = [this] (const ReadCall& call)
    {
        Destination got (call);
        return ours->read (got.pointers.data(), 2, call.start, call.length)
               && got.data == std::vector<float> (got.data.size(), 0.0f);
    };
    EXPECT_TRUE (silent (far));

    // Damaged data makes seeks fail, and each costs a search of the file: the frame's length from
    // the failed one on stays silent without seeking again.
    probe->refuseSeeks = false;
    const auto seeksAfterFailure = probe->seeks;
    EXPECT_TRUE (silent ({ far.start + blockSize, blockSize, 2 }));
    EXPECT_EQ (probe->seeks, seeksAfterFailure);

    const auto frameLength = 4096; // the most the framework writer puts in a frame at this quality
    EXPECT_TRUE (readsAlike (*ours, *framework, { far.start + frameLength, blockSize, 2 }));
    EXPECT_TRUE (readsAlike (*ours, *framework, { 300, blockSize, 2 }));
}

/** Writes the recording's file with the framework's writer and gives its bytes (none on failure), for a
    test to spoil. */
juce::MemoryBlock writeAndLoad (const juce::File& file, const TestRecording& recording)
{
    juce::MemoryBlock bytes;
    if (! writeWithFramework (file, recording) || ! file.loadFileAsData (bytes))
        bytes.reset();
    return bytes;
}

TEST (FlacFloatReader, ATruncatedFileReadsAsSilencePastTheCutAndStaysReadableBeforeIt)
{
    ScratchFolder folder;
    const TestRecording recording { "Stereo16", 16, 2, noiseLength, 1 };
    const auto whole = folder.getChildFile ("whole.flac");
    const auto bytes = writeAndLoad (whole, recording);
    ASSERT_GT (bytes.getSize(), 0u);
    const auto cut = folder.getChildFile ("cut.flac");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() * 6 / 10));

    const auto ours = openOurs (cut);
    const auto framework = openFrameworks (cut);
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (framework, nullptr);
    for (juce::int64 start = 0; start < recording.length; start += blockSize)
        ASSERT_TRUE (readsAlike (*ours, *framework, { start, blockSize, 2 })) << start;

    Destination last ({ recording.length - blockSize, blockSize, 2 });
    EXPECT_TRUE (ours->read (last.pointers.data(), 2, recording.length - blockSize, blockSize));
    EXPECT_EQ (last.data, std::vector<float> (last.data.size(), 0.0f));

    // Before the cut it still reads what a fresh reader of the whole file reads.
    const auto fresh = openFrameworks (whole);
    EXPECT_TRUE (readsAlike (*ours, *fresh, { 1000, blockSize, 2 }));
    EXPECT_TRUE (readsAlike (*ours, *fresh, { 1000 + blockSize, blockSize, 2 }));
}

TEST (FlacFloatReader, DamagedFramesReadAsSilenceWithoutASeekPerBlock)
{
    ScratchFolder folder;
    const TestRecording recording { "Stereo16", 16, 2, noiseLength, 8 };
    const auto whole = folder.getChildFile ("whole.flac");
    auto bytes = writeAndLoad (whole, recording);
    ASSERT_GT (bytes.getSize(), 0u);
    juce::Random random (3);
    for (auto i = bytes.getSize() * 4 / 10; i < bytes.getSize() * 5 / 10; ++i)
        static_cast<juce::uint8*> (bytes.getData())[i] = (juce::uint8) random.nextInt (256);
    const auto damaged = folder.getChildFile ("damaged.flac");
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));

    std::unique_ptr<juce::InputStream> stream = std::make_unique<ProbeStream> (damaged);
    const auto* probe = static_cast<ProbeStream*> (stream.get());
    const auto ours = FlacFloatReader::create (stream);
    const auto intact = openFrameworks (whole);
    ASSERT_NE (ours, nullptr);
    const auto seeksWhenOpened = probe->seeks;

    // Every block is the intact file's or silence; the damage costs neither a seek nor the rest.
    int silentBlocks = 0;
    for (juce::int64 start = 0; start + blockSize <= recording.length; start += blockSize)
    {
        Destination got ({ start, blockSize, 2 }), expected ({ start, blockSize, 2 });
        ASSERT_TRUE (ours->read (got.pointers.data(), 2, start, blockSize));
        ASSERT_TRUE (intact->read (expected.pointers.data(), 2, start, blockSize));
        const auto silent = got.data == std::vector<float> (got.data.size(), 0.0f);
        silentBlocks += silent ? 1 : 0;
        EXPECT_TRUE (silent || got.data == expected.data) << start;
        if (start > recording.length * 6 / 10)
        {
            EXPECT_EQ (got.data, expected.data) << start;
        }
    }
    EXPECT_GT (silentBlocks, 8);
    // A damaged frame header can pass its check and misplace one frame, which costs a seek.
    EXPECT_LE (probe->seeks - seeksWhenOpened, 2) << silentBlocks << " silent blocks";
}

/** Bytes that the factory must leave to the framework's formats. */
struct Refusal
{
    const char* name;
    juce::MemoryBlock (*makeBytes) (const ScratchFolder&);
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFileName();
    return bytes;
}

juce::MemoryBlock randomBytes (int size)
{
    juce::MemoryBlock bytes ((size_t) size);
    juce::Random (99).fillBitsRandomly (bytes.getData(), bytes.getSize());
    return bytes;
}

juce::MemoryBlock flacBytes (const ScratchFolder& folder, int numChannels)
{
    const auto file = folder.getChildFile ("refused.flac");
    EXPECT_TRUE (writeWithFramework (file, { "", 16, numChannels, 5000, 1 }));
    return bytesOf (file);
}

void PrintTo (const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

const Refusal refusals[] = {
    { "Empty", [] (const ScratchFolder&) { return juce::MemoryBlock(); } },
    { "Garbage", [] (const ScratchFolder&) { return randomBytes (5000); } },
    { "MarkerThenGarbage",
      [] (const ScratchFolder&)
      {
          auto bytes = randomBytes (5000);
          bytes.copyFrom ("fLaC", 0, 4);
          return bytes;
      } },
    { "Wav",
      [] (const ScratchFolder& folder)
      {
          const auto file = folder.getChildFile ("refused.wav");
          juce::WavAudioFormat format;
          auto out = file.createOutputStream();
          std::unique_ptr<juce::AudioFormatWriter> writer (
              format.createWriterFor (out.get(), sampleRate, 1, 16, {}, 0));
          out.release();
          writer->writeFromAudioSampleBuffer (makeNoise (1, 5000), 0, 5000);
          writer.reset();
          return bytesOf (file);
      } },
    { "OggFlac",
      [] (const ScratchFolder& folder)
      {
          const auto file = folder.getChildFile ("refused.oga");
          EXPECT_TRUE (writeWithEncoder (file, { "", 16, 1, 5000, 0 }, true));
          return bytesOf (file);
      } },
    { "ThreeChannels", [] (const ScratchFolder& folder) { return flacBytes (folder, 3); } },
    { "NoLengthInStreamInfo",
      [] (const ScratchFolder& folder)
      {
          // The 36-bit total sample count starts in the low nibble of byte 21 (marker, block header,
          // then 10 bytes of block and frame sizes and 28 bits of rate, channels and depth).
          auto bytes = flacBytes (folder, 1);
          bytes[21] = (char) (bytes[21] & 0xf0);
          for (int i = 22; i < 26; ++i)
              bytes[i] = 0;
          return bytes;
      } },
};

class FlacFloatReaderRefusals : public ::testing::TestWithParam<Refusal>
{
protected:
    ScratchFolder folder;
};

TEST_P (FlacFloatReaderRefusals, LeaveTheStreamToTheCallerWhereItWas)
{
    const auto bytes = GetParam().makeBytes (folder);
    const juce::String lead = "lead-in";
    juce::MemoryBlock content (lead.toRawUTF8(), (size_t) lead.length());
    content.append (bytes.getData(), bytes.getSize());

    std::unique_ptr<juce::InputStream> stream = std::make_unique<juce::MemoryInputStream> (content, false);
    stream->setPosition (lead.length());
    EXPECT_EQ (FlacFloatReader::create (stream), nullptr);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getPosition(), lead.length());
    juce::MemoryBlock rest;
    stream->readIntoMemoryBlock (rest);
    // Compared as vectors: the framework's comparison hands two empty blocks' null data to memcmp.
    const auto bytesOf = [] (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const juce::uint8*> (block.getData());
        return std::vector<juce::uint8> (data, data + block.getSize());
    };
    EXPECT_EQ (bytesOf (rest), bytesOf (bytes));
}

INSTANTIATE_TEST_SUITE_P (Streams, FlacFloatReaderRefusals, ::testing::ValuesIn (refusals),
                          [] (const auto& test) { return std::string (test.param.name); });
} // namespace
