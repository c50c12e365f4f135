/*
 * Checks how sample audio is found and read, whether it lies in a loose file or uncompressed
 * inside a zip archive. A shared fixture encodes generated sine waves to WAV and FLAC, writes them
 * loose and archived, and keeps both the encoded bytes and the source audio. Tests map a location
 * to its container, open streams through the resource objects, and compare what comes back with
 * those two references. Later tests leave the resources aside and drive range-limited streams over
 * one open file, with and without an explicit buffer size, through seeks, short files and
 * interleaved reads. One test runs several threads over a single resource and a single decoder to
 * show that read positions stay separate.
 */
#include "core/qfl/ZipWriter.h"
#include "engine/ArchiveSoundResource.h"
#include "engine/FileSoundResource.h"
#include "engine/QFSoundResource.h"
#include "engine/ReentrantReader.h"
#include "engine/StreamWrapper.h"
#include "support/CraftedZip.h"
#include "support/ScratchFolder.h"
#include "support/ZipTestData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace testsupport;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int numSamples = 6000;
// Two steps of 1/32768, so the rounding done when writing 16-bit samples passes while a shifted or
// foreign signal does not.
constexpr float quantisationTolerance = 1.0f / 16384.0f; // 16-bit files

// The peak of 0.5 stays well inside full scale, so nothing clips when the encoders turn the floats
// into integers.
juce::AudioBuffer<float> makeSine (double frequency, int channels)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            // Adding the channel number shifts channel 1 by one radian against channel 0, so
            // swapped or duplicated channels show up as a difference.
            const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate + c;
            buffer.setSample (c, i, 0.5f * (float) std::sin (phase));
        }
    return buffer;
}

// Encodes the audio as a complete 16-bit file in memory, so the tests know the exact bytes as well
// as the samples.
juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio)
{
    // The inner scope matters: the writer owns the output stream, and destroying both completes
    // the header and settles the block's final size. Returning the bytes from inside the scope
    // could hand out an unfinished file.
    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate,
                                    (unsigned int) audio.getNumChannels(), 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

/** Largest difference between what a reader decodes and the audio it was made from. */
float largestDifference (juce::AudioFormatReader& reader, const juce::AudioBuffer<float>& expected)
{
    juce::AudioBuffer<float> decoded (expected.getNumChannels(), expected.getNumSamples());
    // A failed read reports 1.0, far above the tolerance, so callers need no separate check for
    // it.
    if (! reader.read (&decoded, 0, expected.getNumSamples(), 0, true, true))
        return 1.0f;
    float largest = 0.0f;
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (decoded.getSample (c, i) - expected.getSample (c, i)));
    return largest;
}

/** Sample files, loose and in a sample archive, as the library lays them out. */
struct SampleLibrary
{
    // Builds everything in one go: encode first, then write the loose copy and the archive from
    // the same bytes. Compression level 0 stores an entry as it is; only deflated.wav uses level
    // 9, for the tests of entries that can't be read in place.
    SampleLibrary()
    {
        formats.registerBasicFormats();
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        kickBytes = encode (wav, kick);
        padBytes = encode (flac, pad);
        hatBytes = encode (wav, hat);

        looseKick = scratch.writeFile ("loose/kick.wav", kickBytes);
        archive = scratch.getChildFile ("pack/Imported Samples/samples.pmsample");

        qfl::ZipWriter writer;
        writer.addEntry (streamOf (kickBytes), 0, "kick.wav", 0);
        writer.addEntry (streamOf (padBytes), 0, "pad.flac", 0);
        writer.addEntry (streamOf (hatBytes), 0, "sub/hat.wav", 0);
        writer.addEntry (streamOf (hatBytes), 9, "deflated.wav", 0);
        // The output stream creates a file but not its folders, so the parent must exist before
        // the stream opens. The stream is local, so it is flushed and closed by the time a test
        // uses the archive.
        archive.getParentDirectory().createDirectory();
        juce::FileOutputStream out (archive);
        EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    }

    // Joins archive path and entry name with a backslash, the mark that separates the two. Folders
    // inside the archive keep forward slashes, as in "sub/hat.wav", because a later backslash
    // would move the split.
    qfl::File entry (const juce::String& name) const { return qfl::File (archive.getFullPathName() + "\\" + name); }

    ScratchFolder scratch;
    juce::AudioFormatManager formats;
    // These initialisers run before the constructor body, which encodes them. The different
    // frequencies, and the stereo pad, make a mix-up between entries visible.
    juce::AudioBuffer<float> kick = makeSine (220.0, 1), pad = makeSine (330.0, 2), hat = makeSine (5000.0, 1);
    juce::MemoryBlock kickBytes, padBytes, hatBytes;
    juce::File looseKick, archive;
};
} // namespace

// A path counts as archived when it contains the lower-case extension, even as a folder name. The
// container is then what precedes the last backslash: "samples.pmsample\sub\kick.wav" gives
// "samples.pmsample\sub". An archived path without a backslash, or one not archived, is its own
// container.
TEST (SoundResource, LocationsNameTheirContainer)
{
    struct Case
    {
        const char* location;
        bool archived;
        const char* container;
    };
    const Case cases[] = {
        { "/lib/kick.wav", false, "/lib/kick.wav" },
        { "/lib/Imported Samples/samples.pmsample\\kick.wav", true, "/lib/Imported Samples/samples.pmsample" },
        { "/lib/samples.pmsample\\sub\\kick.wav", true, "/lib/samples.pmsample\\sub" },
        { "/lib/my.pmsample/kick.wav", true, "/lib/my.pmsample/kick.wav" },
        { "/lib/SAMPLES.PMSAMPLE\\kick.wav", false, "/lib/SAMPLES.PMSAMPLE\\kick.wav" },
    };
    for (const auto& c : cases)
    {
        const qfl::File location (c.location);
        EXPECT_EQ (isArchiveEntry (location), c.archived) << c.location;
        EXPECT_EQ (getContainerLocation (location).getFullPathName(), juce::String (c.container)) << c.location;
    }

    // The key is built character by character, multiplying by 101 and adding the next code. For
    // "/ab": 47 * 101 + 97 = 4844, then 4844 * 101 + 98 = 489342.
    EXPECT_EQ (getPathKey (qfl::File ("/ab")), ('/' * 101 + 'a') * 101 + 'b');
    EXPECT_TRUE (qfl::File ("").isEmpty());
}

TEST (SoundResource, PlainFileServesEveryReaderTheWholeFile)
{
    SampleLibrary library;
    const qfl::File location (library.looseKick.getFullPathName());
    auto resource = createSoundResource (location);
    ASSERT_NE (dynamic_cast<FileSoundResource*> (resource.get()), nullptr);

    // Loops over the whole index range, since a resource has to serve the full file from its first
    // byte whichever index asks.
    for (int index = 0; index < QFSoundResource::numReaderIndices; ++index)
    {
        auto stream = resource->openStream (location, index);
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (readAll (*stream), library.kickBytes);
    }

    auto reader = createReentrantReader (library.formats, resource->openStream (location, 0));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, numSamples);
    EXPECT_EQ (reader->sampleRate, sampleRate);
    EXPECT_LT (largestDifference (*reader, library.kick), quantisationTolerance);

    // Creating a resource for a missing file still yields an object; the absence only shows as a
    // null stream on opening.
    const qfl::File missing (library.scratch.getChildFile ("missing.wav").getFullPathName());
    auto missingResource = createSoundResource (missing);
    EXPECT_EQ (missingResource->openStream (missing, 0), nullptr);
}

// The resource is created from the location of kick.wav but must serve the other entries of that
// archive too, so the entry is chosen by the location passed to openStream, not by the one used at
// creation.
TEST (SoundResource, ArchiveEntriesAreReadInPlaceByEveryReader)
{
    SampleLibrary library;
    auto resource = createSoundResource (library.entry ("kick.wav"));
    ASSERT_NE (dynamic_cast<ArchiveSoundResource*> (resource.get()), nullptr);

    struct Case
    {
        const char* name;
        const juce::MemoryBlock& bytes;
        const juce::AudioBuffer<float>& audio;
    };
    const Case cases[] = {
        { "kick.wav", library.kickBytes, library.kick },
        { "pad.flac", library.padBytes, library.pad },
        { "sub/hat.wav", library.hatBytes, library.hat },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto location = library.entry (c.name);
        for (int index = 0; index < QFSoundResource::numReaderIndices; ++index)
        {
            auto stream = resource->openStream (location, index);
            ASSERT_NE (stream, nullptr);
            // Comparing with the encoded file's bytes proves that the stream starts and ends
            // exactly at the entry's data, without zip headers or a neighbour's bytes.
            EXPECT_EQ (readAll (*stream), c.bytes);
        }
        auto reader = createReentrantReader (library.formats, resource->openStream (location, 0));
        ASSERT_NE (reader, nullptr);
        EXPECT_LT (largestDifference (*reader, c.audio), quantisationTolerance);
    }
}

TEST (SoundResource, ArchiveLookupIsByWholeNameAndStoredEntriesOnly)
{
    SampleLibrary library;
    auto resource = createSoundResource (library.entry ("kick.wav"));

    // The entry table compares whole names exactly; openSoundStream ignores ASCII case.
    EXPECT_EQ (resource->openStream (library.entry ("hat.wav"), 0), nullptr);
    EXPECT_EQ (resource->openStream (library.entry ("KICK.wav"), 0), nullptr);
    EXPECT_EQ (resource->openStream (library.entry ("missing.wav"), 0), nullptr);
    // Valid indices run from 0 to numReaderIndices - 1, so this is the first one out of range and
    // gives null even though the entry exists.
    EXPECT_EQ (resource->openStream (library.entry ("kick.wav"), QFSoundResource::numReaderIndices), nullptr);

    // A deflated entry is found, unlike a missing one, but comes back as an empty stream rather
    // than null. The reader factory then returns null for it, so callers must check the reader as
    // well as the stream.
    auto compressed = resource->openStream (library.entry ("deflated.wav"), 1);
    ASSERT_NE (compressed, nullptr);
    EXPECT_EQ (compressed->getTotalLength(), 0);
    EXPECT_EQ (createReentrantReader (library.formats, std::move (compressed)), nullptr);

    // Cases for openSoundStream, which takes just a location and handles loose files and archives
    // alike. Here a deflated entry gives null, not the empty stream that the resource returns.
    struct Case
    {
        qfl::File location;
        const juce::MemoryBlock* bytes; // null: no stream
    };
    const Case cases[] = {
        { qfl::File (library.looseKick.getFullPathName()), &library.kickBytes },
        { library.entry ("kick.wav"), &library.kickBytes },
        { library.entry ("KICK.WAV"), &library.kickBytes },
        { library.entry ("sub/hat.wav"), &library.hatBytes },
        { library.entry ("sub\\hat.wav"), nullptr }, // the backslash ends the archive path
        { library.entry ("deflated.wav"), nullptr },
        { library.entry ("missing.wav"), nullptr },
        { qfl::File (library.scratch.getChildFile ("missing.wav").getFullPathName()), nullptr },
        { qfl::File (library.scratch.getChildFile ("none.pmsample").getFullPathName() + "\\kick.wav"), nullptr },
    };
    for (const auto& c : cases)
    {
        auto stream = openSoundStream (c.location);
        EXPECT_EQ (stream != nullptr, c.bytes != nullptr) << c.location.getFullPathName();
        // The expectation above doesn't stop the test, so both pointers are checked before use and
        // the remaining cases still run after a mismatch.
        if (stream != nullptr && c.bytes != nullptr)
        {
            EXPECT_EQ (readAll (*stream), *c.bytes) << c.location.getFullPathName();
        }
    }
}

// Zip files may hold the same name twice. The entry between the two keeps them apart, and the
// lookup must settle on "first", not let the later "second" replace it.
TEST (SoundResource, FirstOfTwoEntriesWithOneNameWins)
{
    ScratchFolder scratch;
    const auto archive = scratch.writeFile ("samples.pmsample", CraftedZip::build ({ { "twice.wav", "first" },
                                                                                     { "other.wav", "other" },
                                                                                     { "twice.wav", "second" } }));
    const qfl::File location (archive.getFullPathName() + "\\twice.wav");
    auto resource = createSoundResource (location);
    auto stream = resource->openStream (location, 2);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (readAll (*stream).toString(), "first");
}

TEST (SoundResource, FolderNamedLikeAnArchiveFindsNothing)
{
    SampleLibrary library;
    // The file exists and holds valid audio, so the null results below come from the folder's
    // name: it makes the path count as archived, and the path, being its own container, leads to a
    // WAV file, not a zip.
    const auto file = library.scratch.writeFile ("my.pmsample/kick.wav", library.kickBytes);
    const qfl::File location (file.getFullPathName());

    auto resource = createSoundResource (location);
    ASSERT_NE (dynamic_cast<ArchiveSoundResource*> (resource.get()), nullptr);
    EXPECT_EQ (resource->openStream (location, 0), nullptr);
    EXPECT_EQ (openSoundStream (location), nullptr);
}

TEST (SoundResource, StreamWrapperStaysInsideItsRange)
{
    ScratchFolder scratch;
    const auto bytes = randomBytes (1000, 21);
    LockedFileStream file (scratch.writeFile ("range.bin", bytes));
    // The range covers file bytes 100 to 399. Positions and lengths seen through the wrapper count
    // from the range's start, so wrapper position 0 is file byte 100.
    StreamWrapper wrapper (file, 100, 300);

    EXPECT_EQ (wrapper.getTotalLength(), 300);
    char buffer[500];
    EXPECT_EQ (wrapper.read (buffer, 500), 300);
    EXPECT_EQ (std::memcmp (buffer, bytes.begin() + 100, 300), 0);
    EXPECT_TRUE (wrapper.isExhausted());

    // From 290 only 10 of the 300 bytes remain, so a request for 500 is cut to 10.
    EXPECT_TRUE (wrapper.setPosition (290));
    EXPECT_EQ (wrapper.read (buffer, 500), 10);
    EXPECT_TRUE (wrapper.setPosition (5000));
    EXPECT_TRUE (wrapper.isExhausted());
    EXPECT_EQ (wrapper.read (buffer, 500), 0);
    // Seeking outside the range is accepted in both directions, but reads there give nothing. At
    // -50 the file does hold bytes, 50 to 99, and they must not come out.
    EXPECT_TRUE (wrapper.setPosition (-50));
    EXPECT_EQ (wrapper.read (buffer, 500), 0);

    // An out-of-range seek leaves no lasting mark: going back to the start makes the wrapper
    // readable again.
    EXPECT_TRUE (wrapper.setPosition (0));
    EXPECT_EQ (wrapper.getPosition(), 0);
    EXPECT_FALSE (wrapper.isExhausted());
}

TEST (SoundResource, StreamWrapperWhoseReadFallsShortIsExhausted)
{
    // The framework's decoders read until a stream is exhausted: a range longer than what the
    // file holds (a file cut short after it was opened, a folder) must end the stream.
    ScratchFolder scratch;
    const auto bytes = randomBytes (1000, 5);
    LockedFileStream file (scratch.writeFile ("short.bin", bytes));
    // The range claims 5000 bytes from offset 100, but the file has only 1000 - 100 = 900 left.
    // Before the first read the wrapper can't tell, so it isn't exhausted yet.
    StreamWrapper wrapper (file, 100, 5000);

    char buffer[2000];
    EXPECT_FALSE (wrapper.isExhausted());
    EXPECT_EQ (wrapper.read (buffer, 2000), 900);
    // The position is 900 of a claimed 5000, so the short read, not the position, has to mark the
    // end. Otherwise a loop that reads until exhaustion would never finish.
    EXPECT_TRUE (wrapper.isExhausted());
    EXPECT_EQ (wrapper.read (buffer, 2000), 0);
    EXPECT_TRUE (wrapper.isExhausted());

    // A folder leaves the inner stream null, and a wrapper over it must still behave as a stream
    // that ends at once.
    LockedFileStream folder (scratch.getFolder());
    EXPECT_EQ (folder.stream, nullptr) << "only regular files are opened";
    StreamWrapper overFolder (folder, 0, 4096);
    EXPECT_EQ (overFolder.read (buffer, 100), 0);
    EXPECT_TRUE (overFolder.isExhausted());
}

TEST (SoundResource, ThreadsSharingOneFileNeverSeeEachOthersPosition)
{
    SampleLibrary library;
    const qfl::File location (library.looseKick.getFullPathName());
    auto resource = createSoundResource (location); // all four reader indices share one open file
    auto sharedReader = createReentrantReader (library.formats, resource->openStream (location, 0));
    ASSERT_NE (sharedReader, nullptr);

    // The threads only count mismatches; the single expectation runs on the test's own thread
    // after they have been joined.
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < QFSoundResource::numReaderIndices; ++t)
        threads.emplace_back (
            [&, t]
            {
                auto stream = resource->openStream (location, t);
                // A fixed seed per thread keeps the offsets repeatable yet different between
                // threads, so their seeks in the shared file keep conflicting.
                juce::Random random (t + 1);
                char buffer[700];
                for (int i = 0; i < 300; ++i)
                {
                    // The upper bound is exclusive, so 700 bytes are left from any offset chosen
                    // and a short read counts as a real mismatch.
                    const auto at = random.nextInt ((int) library.kickBytes.getSize() - 700);
                    stream->setPosition (at);
                    if (stream->read (buffer, 700) != 700
                        || std::memcmp (buffer, library.kickBytes.begin() + at, 700) != 0)
                        ++mismatches;
                }
            });
    // These two threads call read on the same reader object, so the decoder itself must keep no
    // position between calls that another thread could disturb. They run alongside the raw streams
    // above.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back (
            [&, t]
            {
                juce::Random random (100 + t);
                juce::AudioBuffer<float> block (1, 512);
                for (int i = 0; i < 100; ++i)
                {
                    // The largest start is 5487, and 5487 + 512 = 5999, so the block stays inside
                    // the 6000 samples.
                    const auto start = random.nextInt (numSamples - 512);
                    sharedReader->read (&block, 0, 512, start, true, false);
                    for (int s = 0; s < 512; ++s)
                        if (std::abs (block.getSample (0, s) - library.kick.getSample (0, start + s))
                            > quantisationTolerance)
                        {
                            ++mismatches;
                            break;
                        }
                }
            });
    // The lambdas capture locals by reference, so the threads must end before those go out of
    // scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (mismatches.load(), 0);
}

TEST (SoundResource, BufferedStreamWrapperHandsOutWhatTheRangeHolds)
{
    // The range lies inside the file as an archive entry does: the bytes around it must never
    // come out, however the buffer's chunks fall against the range and the reads.
    ScratchFolder scratch;
    const auto bytes = randomBytes (1000, 33);
    const auto path = scratch.writeFile ("entry.bin", bytes);
    constexpr int rangeStart = 100, rangeLength = 600;

    // A marker that can't be confused with a real seek target, since the scripts also seek to a
    // negative position, -50.
    constexpr auto onward = std::numeric_limits<juce::int64>::min(); // read on from where the last read ended
    struct Step
    {
        juce::int64 seekTo;
        int count;
    };
    struct Script
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Script scripts[] = {
        { "small reads across chunks",
          { { 0, 30 }, { onward, 30 }, { onward, 30 }, { onward, 30 }, { onward, 1 }, { onward, 77 } } },
        { "across the range end", { { 570, 50 }, { onward, 50 }, { 599, 1 }, { 600, 1 } } },
        { "back into the chunk read last", { { 100, 40 }, { 90, 20 }, { 139, 5 } } },
        { "back before the chunk read last", { { 400, 30 }, { 10, 30 }, { onward, 30 } } },
        { "reads larger than the buffer", { { 5, 150 }, { onward, 3 }, { onward, 400 }, { 0, 600 } } },
        { "outside the range", { { -50, 60 }, { 700, 10 }, { 5000, 10 }, { 598, 10 } } },
    };

    // Sizes 1 and 7 split most reads over several chunks, 64 lies between the read sizes used, and
    // 4096 exceeds the whole 1000-byte file.
    for (const int bufferBytes : { 1, 7, 64, 4096 })
        for (const auto& script : scripts)
        {
            SCOPED_TRACE (juce::String (script.what) + ", buffer " + juce::String (bufferBytes));
            // A new file and wrapper for each script and size, so no buffered bytes or position
            // carry over.
            LockedFileStream file (path, bufferBytes);
            StreamWrapper wrapper (file, rangeStart, rangeLength);
            juce::int64 position = 0;
            for (const auto& step : script.steps)
            {
                if (step.seekTo != onward)
                {
                    wrapper.setPosition (step.seekTo);
                    // The expected position is kept unclamped, as the wrapper must report it:
                    // after a seek to -50 and an empty read, getPosition still gives -50.
                    position = step.seekTo;
                }

                std::vector<char> got ((size_t) step.count);
                // Negative positions need their own branch: at -50 the limit would see 600 + 50 =
                // 650 and allow the full count. Otherwise the rest of the range caps the read: 50
                // bytes at 570 become 30, and at 700 the negative remainder becomes 0.
                const auto expected = position < 0 ? 0
                                                   : (int) juce::jlimit ((juce::int64) 0, (juce::int64) step.count,
                                                                         rangeLength - position);
                // Stops the test on a wrong count, because later steps that read onward would
                // start from a wrong expected position.
                ASSERT_EQ (wrapper.read (got.data(), step.count), expected) << "at " << position;
                // With nothing expected, the position may lie far outside the data, so the
                // comparison pointer must not even be formed.
                if (expected > 0)
                {
                    EXPECT_EQ (std::memcmp (got.data(), bytes.begin() + rangeStart + position, (size_t) expected), 0)
                        << "at " << position;
                }
                position += expected;
                EXPECT_EQ (wrapper.getPosition(), position);
            }
        }
}

TEST (SoundResource, BufferedStreamWrapperWhoseFileEndsEarlyIsExhausted)
{
    ScratchFolder scratch;
    const auto bytes = randomBytes (1000, 8);
    const auto path = scratch.writeFile ("short.bin", bytes);

    for (const int bufferBytes : { 64, 4096 })
    {
        SCOPED_TRACE (bufferBytes);
        LockedFileStream file (path, bufferBytes);
        StreamWrapper wrapper (file, 100, 5000);
        char buffer[2000];
        // Takes 850 of the 900 bytes the file holds past offset 100. The request is met in full,
        // so the wrapper isn't exhausted although only 50 bytes remain.
        EXPECT_EQ (wrapper.read (buffer, 850), 850);
        EXPECT_EQ (std::memcmp (buffer, bytes.begin() + 100, 850), 0);
        EXPECT_FALSE (wrapper.isExhausted());
        // The missing 50 bytes reveal the end of the file, with a small buffer as with one larger
        // than the file.
        EXPECT_EQ (wrapper.read (buffer, 100), 50);
        EXPECT_TRUE (wrapper.isExhausted());
        EXPECT_EQ (wrapper.read (buffer, 100), 0);
    }
}

TEST (SoundResource, EntriesSharingABufferedArchiveStreamGetOnlyTheirOwnBytes)
{
    // Two neighbouring entries read in turns through one buffered file, each read running into
    // the other's range at the end.
    ScratchFolder scratch;
    const auto bytes = randomBytes (1000, 12);
    const auto path = scratch.writeFile ("pair.bin", bytes);
    // Neither entry is a multiple of the step: 530 = 14 * 37 + 12 and 470 = 12 * 37 + 26. The last
    // read of each therefore asks for more than its entry holds.
    constexpr int boundary = 530, step = 37;

    for (const int bufferBytes : { 64, 4096 })
    {
        SCOPED_TRACE (bufferBytes);
        LockedFileStream file (path, bufferBytes);
        StreamWrapper first (file, 0, boundary);
        StreamWrapper second (file, boundary, 1000 - boundary);
        juce::MemoryBlock readFirst, readSecond;
        // Runs until both give nothing in the same turn. The second entry ends in turn 13 and the
        // first in turn 15, so the shorter one is also read repeatedly past its end while the
        // other goes on.
        for (bool ended = false; ! ended;)
        {
            char chunk[step];
            const auto fromFirst = first.read (chunk, step);
            readFirst.append (chunk, (size_t) fromFirst);
            const auto fromSecond = second.read (chunk, step);
            readSecond.append (chunk, (size_t) fromSecond);
            ended = fromFirst == 0 && fromSecond == 0;
        }
        EXPECT_EQ (readFirst, juce::MemoryBlock (bytes.begin(), boundary));
        EXPECT_EQ (readSecond, juce::MemoryBlock (bytes.begin() + boundary, 1000 - boundary));

        // Position 520 leaves 10 bytes. The second entry's bytes follow directly in the file and
        // may already be buffered, yet the read must stop at the boundary.
        EXPECT_TRUE (first.setPosition (boundary - 10));
        char tail[50];
        EXPECT_EQ (first.read (tail, 50), 10);
        EXPECT_EQ (std::memcmp (tail, bytes.begin() + boundary - 10, 10), 0);
    }
}
