#include "engine/QFBlockTable.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFStreamCursor.h"
#include "support/SampleFolder.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
constexpr int blockLength = QFSampleBlocks::samplesPerBlock;
// Not a whole number of blocks, so the last block ends inside the file's tail.
constexpr int fileLength = 60 * blockLength + 123;
constexpr double fileRate = 44100.0;

/** Stereo audio whose every sample differs from its neighbours and between the channels. */
juce::AudioBuffer<float> distinctAudio (int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    juce::Random random (42);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);
    return audio;
}

/** The file as the framework's own reader gives it, read in one go. */
juce::AudioBuffer<float> readWhole (juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

struct StreamFixture : ::testing::Test
{
    ScopedCacheSettings settings { 8, 128, 1 };
    StreamingRig rig;
    SampleFolder samples;

    /** Asks for the handle's whole range to be preloaded and waits for it. */
    void preloadEnds (QFSoundFileHandle& handle)
    {
        const auto length = (int) handle.getLengthInSamples();
        handle.setPreloadRanges (0, length, 0, 0);
        rig.pool->requestPreload (handle.getFile(), handle.getPathKey());
        ASSERT_TRUE (waitFor ([&] { return handle.getFile()->preloaded->size() == 16; }));
    }

    juce::uint64 laterMisses() const { return rig.pool->getMissCounts().afterNoteStart; }
};

bool sameSamples (const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& file, int numSamples,
                  int fileStart, bool reversed)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (read.getSample (c, i) != file.getSample (c, reversed ? fileStart + numSamples - 1 - i : fileStart + i))
                return false;
    return true;
}
} // namespace

// A voice's samples come from preloaded blocks, cached blocks or blocks the read waits for, in pieces
// that cross block ends; whichever it is, they must be the file's own, in either direction and up to
// its end.
TEST_F (StreamFixture, StreamedReadsMatchADirectReadOfTheFile)
{
    struct Case
    {
        const char* name;
        const char* fileName;
        bool forward;
    };
    const Case cases[] = {
        { "24-bit WAV forwards", "noise.wav", true },
        { "24-bit WAV backwards", "noise.wav", false },
        { "24-bit FLAC forwards", "noise.flac", true },
        { "24-bit FLAC backwards", "noise.flac", false },
    };
    const auto audio = distinctAudio (fileLength);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = samples.write (c.fileName, audio, fileRate, 24);
        const auto expected = readWhole (rig.formats, file);
        auto handle = rig.pool->acquire (qfl::File (file.getFullPathName()), 0);
        ASSERT_NE (handle, nullptr);
        preloadEnds (*handle);

        juce::AudioBuffer<float> piece (2, 1000);
        for (int pass = 0; pass < 2; ++pass)
        {
            // 389 crosses a block end every few pieces; the last piece ends on the file's end.
            QFStreamCursor cursor;
            for (int position = 0; position < fileLength;)
            {
                const auto n = std::min (389, fileLength - position);
                rig.pool->read (cursor, handle->getUser(), piece, n, position, c.forward, c.forward);
                const auto fileStart = c.forward ? position : fileLength - position - n;
                ASSERT_TRUE (sameSamples (piece, expected, n, fileStart, ! c.forward))
                    << "pass " << pass << ", position " << position;
                position += n;
            }
            // The second pass, once the worker has caught up, finds every block in memory.
            const auto table = handle->getFile()->blockTable;
            ASSERT_TRUE (waitFor ([&] { return table->holdsAll (0, (int) table->getNumBlocks()); }));
        }
        rig.pool->release (std::move (handle));
    }
}

// In steady state a read head finds every block in memory: the cursor asks for each run of blocks
// before the head gets there, and the worker reads it in one pass.
TEST_F (StreamFixture, ReadAheadAsksForEveryBlockBeforeTheHeadNeedsIt)
{
    const auto file = samples.write ("noise.flac", distinctAudio (fileLength), fileRate, 24);
    auto handle = rig.pool->acquire (qfl::File (file.getFullPathName()), 0);
    preloadEnds (*handle);
    const auto& table = *handle->getFile()->blockTable;
    const auto missesBefore = laterMisses();

    QFStreamCursor cursor;
    juce::AudioBuffer<float> piece (2, 256);
    for (int position = 0; position + 256 <= fileLength; position += 256)
    {
        // Waits only for blocks that were asked for; one nobody asked for would never come.
        const auto last = QFSampleBlocks::blockOf (position + 255);
        ASSERT_TRUE (waitFor ([&] { return table.holds (last); }, 2000)) << "block " << last << " never came";
        rig.pool->read (cursor, handle->getUser(), piece, 256, position, true, true);
    }
    EXPECT_EQ (laterMisses(), missesBefore);
    rig.pool->release (std::move (handle));
}

// A note that starts before anything of its file is in memory still plays the file's samples when
// the pool waits for missing blocks (offline): the read cache brings them, and the read-ahead takes over.
TEST_F (StreamFixture, AHeadWithNothingInMemoryStillGetsTheFilesSamples)
{
    const auto audio = distinctAudio (fileLength);
    const auto file = samples.write ("cold.flac", audio, fileRate, 24);
    const auto expected = readWhole (rig.formats, file);
    auto handle = rig.pool->acquire (qfl::File (file.getFullPathName()), 0);
    const auto startReads = rig.pool->getMissCounts().atNoteStart;

    QFStreamCursor cursor;
    juce::AudioBuffer<float> piece (2, 300);
    for (int position = 0; position + 300 <= fileLength; position += 300)
    {
        rig.pool->read (cursor, handle->getUser(), piece, 300, position, true, true);
        ASSERT_TRUE (sameSamples (piece, expected, 300, position, false)) << "position " << position;
    }
    EXPECT_GT (rig.pool->getMissCounts().atNoteStart, startReads);
    rig.pool->release (std::move (handle));
}

// In real time the audio thread reads no file: a head with nothing in memory plays silence there,
// counted as a miss, and asks for the blocks; once the read cache holds them the same read plays
// the file's samples and misses nothing.
TEST_F (StreamFixture, InRealTimeAHeadWithNothingInMemoryIsSilentUntilTheReadCacheBringsItsBlocks)
{
    const auto audio = distinctAudio (fileLength);
    const auto file = samples.write ("cold.flac", audio, fileRate, 24);
    const auto expected = readWhole (rig.formats, file);
    auto handle = rig.pool->acquire (qfl::File (file.getFullPathName()), 0);
    rig.pool->setWaitsForMissingBlocks (false);
    const auto before = rig.pool->getMissCounts();

    QFStreamCursor cursor;
    juce::AudioBuffer<float> piece (2, 300);
    rig.pool->read (cursor, handle->getUser(), piece, 300, 0, true, true);
    EXPECT_EQ (piece.getMagnitude (0, 300), 0.0f);
    EXPECT_EQ (rig.pool->getMissCounts().atNoteStart, before.atNoteStart + 1);

    ASSERT_TRUE (waitFor ([&] { return handle->getFile()->blockTable->holds (0); }));
    cursor.restart();
    rig.pool->read (cursor, handle->getUser(), piece, 300, 0, true, true);
    EXPECT_TRUE (sameSamples (piece, expected, 300, 0, false));
    EXPECT_EQ (rig.pool->getMissCounts().atNoteStart, before.atNoteStart + 1);
    EXPECT_EQ (rig.pool->getMissCounts().afterNoteStart, before.afterNoteStart);
    rig.pool->release (std::move (handle));
}

// Two heads on one file: the trailing head finds the leading head's blocks in memory and asks for
// nothing; when the cache has evicted them by the time it arrives, it must ask for them again, or
// it would miss them.
TEST (StreamCursorEviction, ATrailingHeadAsksAgainForBlocksEvictedBeforeItArrives)
{
    ScopedCacheSettings settings (8, 32, 1);
    StreamingRig rig;
    SampleFolder samples;
    constexpr int sharedBlocks = 200;
    const auto sharedFile = samples.write ("shared.wav", distinctAudio (sharedBlocks * blockLength), fileRate, 16);
    juce::AudioBuffer<float> silence (2, (8192 + 200) * blockLength);
    silence.clear();
    const auto evictingFile = samples.write ("evicting.wav", silence, fileRate, 16);
    ASSERT_EQ (rig.readCache->getCapacity(), 8192);

    auto lead = rig.pool->acquire (qfl::File (sharedFile.getFullPathName()), 0);
    auto trail = rig.pool->acquire (qfl::File (sharedFile.getFullPathName()), 0);
    auto evicting = rig.pool->acquire (qfl::File (evictingFile.getFullPathName()), 0);
    const auto& table = *lead->getFile()->blockTable;

    juce::AudioBuffer<float> piece (2, 256);
    const auto readWaiting = [&] (QFStreamCursor& cursor, QFSoundFileHandle& handle, int from, int to)
    {
        const auto& ownTable = *handle.getFile()->blockTable;
        for (int position = from; position + 256 <= to; position += 256)
        {
            const auto last = QFSampleBlocks::blockOf (position + 255);
            if (last != QFSampleBlocks::blockOf (from)) // the first block is missed and waited for
            {
                ASSERT_TRUE (waitFor ([&] { return ownTable.holds (last); }, 2000))
                    << "block " << last << " never came";
            }
            rig.pool->read (cursor, handle.getUser(), piece, 256, position, true, true);
        }
    };

    QFStreamCursor leadCursor, trailCursor, evictingCursor;
    readWaiting (leadCursor, *lead, 0, sharedBlocks * blockLength);
    readWaiting (trailCursor, *trail, 0, 20 * blockLength);
    readWaiting (evictingCursor, *evicting, 0, silence.getNumSamples());
    ASSERT_FALSE (table.holds (30)) << "the shared file's blocks were not evicted";

    readWaiting (trailCursor, *trail, 20 * blockLength, sharedBlocks * blockLength);
    for (auto* handle : { &lead, &trail, &evicting })
        rig.pool->release (std::move (*handle));
}
