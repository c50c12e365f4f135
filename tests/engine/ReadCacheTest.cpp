#include "engine/QFBlockSlab.h"
#include "engine/QFBlockTable.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFileUser.h"
#include "engine/QFStreamCursor.h"
#include "support/SampleFolder.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace testsupport;

namespace
{
struct ReadCacheFixture : ::testing::Test
{
    ScopedCacheSettings settings { 8, 128, 1 };
    StreamingRig rig;
    WrittenSample ramp = rig.writeRamp ("ramp.wav", 3000); // six blocks
    std::unique_ptr<QFSoundFileHandle> handle = rig.pool->acquire (ramp.location, 0);

    ~ReadCacheFixture() override { rig.pool->release (std::move (handle)); }

    QFSoundFileUser& user() { return handle->getUser(); }

    bool isCached (juce::int64 block)
    {
        juce::AudioBuffer<float> probe (2, 1);
        return rig.readCache->copyCachedBlocks (user(), probe, 0, 1, QFSampleBlocks::firstSampleOf (block)) == 1;
    }

    std::vector<juce::int64> cachedBlocks()
    {
        std::vector<juce::int64> blocks;
        for (juce::int64 b = 0; b < 6; ++b)
            if (isCached (b))
                blocks.push_back (b);
        return blocks;
    }
};

/** Fills a claimed slot with block b of a file whose every sample of block b holds b, and
    publishes it in the table. */
void insertBlock (QFBlockSlab& slab, const std::shared_ptr<QFBlockTable>& table, juce::int64 block)
{
    auto* slot = slab.claim();
    ASSERT_NE (slot, nullptr);
    juce::FloatVectorOperations::fill (slot->getChannel (0), (float) block, QFSampleBlocks::samplesPerBlock);
    slot->setContent (table->getFileId(), block, 1, QFBlockSlot::Holder::readCache);
    const auto published = table->publishIfEmpty (block, *slot);
    if (published)
        slot->publishedIn = table;
    slab.finishClaim (*slot, published);
}

std::vector<juce::int64> heldBlocks (const QFBlockTable& table)
{
    std::vector<juce::int64> blocks;
    for (juce::int64 b = 0; b < table.getNumBlocks(); ++b)
        if (table.holds (b))
            blocks.push_back (b);
    return blocks;
}
} // namespace

TEST (ReadCacheSettings, ReadAheadAndCapacityFollowTheUsableSettings)
{
    struct Case
    {
        int preloadBuffers, cacheSize, expectedReadAhead, expectedCapacity;
    };
    const Case cases[] = {
        { 8, 128, 8, 32768 },
        { 256, 4096, 32, 1048576 },
        { 256, 1386, 8, 354816 },
        { 256, 1387, 16, 355072 },
        { 256, 2741, 16, 701696 },
        { 256, 2742, 24, 701952 },
        { 16, 4096, 16, 1048576 },
        // Values the settings panel never writes are limited where they are used.
        { 0, 128, 0, 32768 },
        { -5, 128, 0, 32768 },
        { 100000, 100000, 32, 1048576 },
        { 256, 0, 8, 8192 },
        { 256, -7, 8, 8192 },
    };
    for (const auto& c : cases)
    {
        ScopedCacheSettings changed (c.preloadBuffers, c.cacheSize, 1);
        EXPECT_EQ (QFReadCache::getReadAheadBlockCount(), c.expectedReadAhead)
            << c.preloadBuffers << " " << c.cacheSize;
        EXPECT_EQ (QFReadCache::getCapacitySetting(), c.expectedCapacity) << c.cacheSize;
    }
}

TEST_F (ReadCacheFixture, SettingsChangesReachTheRunningCache)
{
    EXPECT_EQ (rig.readCache->getReadAhead(), 8);
    EXPECT_EQ (rig.readCache->getCapacity(), 32768);
    {
        ScopedCacheSettings changed (256, 4096, 1);
        rig.readCache->updateCapacity();
        rig.readCache->updateReadAhead();
        EXPECT_EQ (rig.readCache->getReadAhead(), 32);
        EXPECT_EQ (rig.readCache->getCapacity(), 1048576);
    }

    struct Step
    {
        int setting, expectedWorkers;
    };
    const Step steps[] = { { 3, 3 }, { 1, 1 }, { 9, 4 }, { 0, 1 }, { -2, 1 }, { 4, 4 } };
    for (const auto& step : steps)
    {
        ScopedCacheSettings changed (8, 128, step.setting);
        rig.readCache->updateThreadCount();
        EXPECT_EQ (rig.readCache->getNumWorkers(), step.expectedWorkers) << step.setting;
    }
}

TEST_F (ReadCacheFixture, RequestsFetchTheBlocksAheadInThePlayingDirection)
{
    rig.readCache->requestBlocks (handle->getFile(), 1000, true);
    ASSERT_TRUE (waitFor ([&] { return cachedBlocks() == std::vector<juce::int64> { 1, 2, 3, 4, 5 }; }));

    juce::AudioBuffer<float> dest (2, 2000);
    EXPECT_EQ (rig.readCache->copyCachedBlocks (user(), dest, 10, 1990, 600), 1990);
    EXPECT_EQ (largestDifference (juce::AudioBuffer<float> (dest.getArrayOfWritePointers(), 2, 10, 1990), ramp.audio,
                                  1990, 600),
               0.0f);

    rig.readCache->requestBlocks (handle->getFile(), 1000, false); // block 1 is held: only 0 is read
    EXPECT_TRUE (waitFor ([&] { return cachedBlocks() == std::vector<juce::int64> { 0, 1, 2, 3, 4, 5 }; }));
}

TEST_F (ReadCacheFixture, BackwardRequestsWalkDownFromTheirBlock)
{
    rig.readCache->requestBlocks (handle->getFile(), 1000, false);
    EXPECT_TRUE (waitFor ([&] { return cachedBlocks() == std::vector<juce::int64> { 0, 1 }; }));
}

TEST_F (ReadCacheFixture, PreloadedBlocksAreNotReadAgain)
{
    ScopedCacheSettings twoBuffers (2, 128, 1);
    handle->setPreloadRanges (0, 3000, 0, 0); // blocks 0, 1, 4, 5
    rig.pool->requestPreload (handle->getFile(), handle->getPathKey());
    juce::AudioBuffer<float> dest (2, 1024);
    ASSERT_TRUE (waitFor ([&] { return rig.preloadCache->copyPreloadedBlocks (user(), dest, 1024, 0) == 1024; }));

    rig.readCache->requestBlocks (handle->getFile(), 0, true);
    ASSERT_TRUE (waitFor ([&] { return isCached (3); }));
    EXPECT_EQ (cachedBlocks(), (std::vector<juce::int64> { 2, 3 }));
}

TEST_F (ReadCacheFixture, CopyWithNothingCachedLeavesTheDestinationAlone)
{
    juce::AudioBuffer<float> dest (2, 100);
    juce::FloatVectorOperations::fill (dest.getWritePointer (0), 0.25f, 100);
    juce::FloatVectorOperations::fill (dest.getWritePointer (1), 0.25f, 100);
    EXPECT_EQ (rig.readCache->copyCachedBlocks (user(), dest, 0, 100, 0), 0);
    EXPECT_EQ (dest.getMagnitude (0, 100), 0.25f);
    EXPECT_EQ (dest.findMinMax (1, 0, 100), juce::Range<float> (0.25f, 0.25f));
}

TEST (ReadCacheSlab, NewBlocksReplaceTheOldestAndPinnedSlotsArePassedOver)
{
    constexpr int capacity = QFBlockSlab::slotsPerSegment;
    QFBlockSlab slab (capacity);
    const auto kick = std::make_shared<QFBlockTable> (11, 4 * capacity * QFSampleBlocks::samplesPerBlock);

    for (juce::int64 b = 0; b < capacity + 2; ++b)
        insertBlock (slab, kick, b);
    EXPECT_EQ (slab.getNumHeld(), (size_t) capacity);
    EXPECT_FALSE (kick->holds (0)); // the oldest went first
    EXPECT_FALSE (kick->holds (1));
    EXPECT_TRUE (kick->holds (2));
    EXPECT_TRUE (kick->holds (capacity + 1));
    // The table lists what it holds; a slot taken for a new block leaves its old entry at once.
    EXPECT_TRUE (kick->listsAll (2, capacity));
    EXPECT_FALSE (kick->listsAll (1, 2));

    // The slot of block 2 would be next, but a copy has it pinned: block 3's goes instead.
    auto* pinned = kick->find (2);
    ASSERT_TRUE (pinned->tryPin());
    insertBlock (slab, kick, capacity + 100);
    EXPECT_TRUE (kick->holds (2));
    EXPECT_FALSE (kick->holds (3));
    EXPECT_FALSE (kick->listsAll (3, 1));
    EXPECT_TRUE (kick->listsAll (capacity + 100, 1));
    pinned->unpin();

    // What a table finds is what its tag says: a slot reused for another file is a miss, even
    // where a stale entry still points at it.
    auto* reused = kick->find (4);
    ASSERT_TRUE (reused->tryTakeExclusive());
    reused->setContent (22, 4, 1, QFBlockSlot::Holder::readCache);
    reused->releaseExclusive();
    EXPECT_EQ (kick->find (4), reused);
    EXPECT_FALSE (kick->holds (4));
    juce::AudioBuffer<float> dest (2, 16);
    EXPECT_EQ (kick->copy (dest, 0, 16, 4 * QFSampleBlocks::samplesPerBlock), 0);

    // Copies stop at the first block not held, and give each block's own samples.
    EXPECT_EQ (kick->copy (dest, 0, 16, 6 * QFSampleBlocks::samplesPerBlock - 8), 16);
    EXPECT_EQ (dest.getSample (0, 7), 5.0f);
    EXPECT_EQ (dest.getSample (1, 8), 6.0f); // the one channel fills both

    // A smaller capacity drops the blocks beyond it; a larger one makes room again.
    slab.setCapacity (1);
    EXPECT_LE (slab.getNumHeld(), 1u);
    EXPECT_LE (heldBlocks (*kick).size(), 1u);
    slab.setCapacity (2 * capacity);
    const auto snare = std::make_shared<QFBlockTable> (33, 4 * capacity * QFSampleBlocks::samplesPerBlock);
    for (juce::int64 b = 0; b < 2 * capacity; ++b)
        insertBlock (slab, snare, b);
    EXPECT_EQ (heldBlocks (*snare).size(), (size_t) (2 * capacity));
    EXPECT_TRUE (heldBlocks (*kick).empty());
}

namespace
{
/** Does what a worker does while idle until nothing is left; returns how many steps it took. */
int idleWorkUntilDone (QFBlockSlab& slab)
{
    int steps = 0;
    while (slab.commitSomeMemory())
        ++steps;
    return steps;
}

int wholeSegments (int slots)
{
    constexpr int segment = QFBlockSlab::slotsPerSegment;
    return (slots + segment - 1) / segment * segment;
}
} // namespace

TEST (ReadCacheSlab, GrowsAsBlocksComeAndStaysWithinItsCapacity)
{
    constexpr int segment = QFBlockSlab::slotsPerSegment;
    for (const int capacity : { 1, 300, segment, 2 * segment + 100 })
    {
        SCOPED_TRACE (capacity);
        QFBlockSlab slab (capacity);
        EXPECT_EQ (slab.getNumSlotsMade(), 0); // nothing is made before a worker runs
        idleWorkUntilDone (slab);
        EXPECT_EQ (slab.getNumSlotsMade(), std::min (capacity, segment)); // the segment ahead

        const auto table = std::make_shared<QFBlockTable> (40, 4 * capacity * QFSampleBlocks::samplesPerBlock);
        for (int inserted = 1; inserted <= 3 * capacity; ++inserted)
        {
            insertBlock (slab, table, inserted - 1);
            ASSERT_LE (slab.getNumSlotsMade(), capacity) << inserted;
            ASSERT_LE (slab.getNumHeld(), (size_t) capacity) << inserted;
            if (inserted % 97 == 0 || inserted == capacity)
            {
                idleWorkUntilDone (slab);
                const auto ahead = std::min (capacity, wholeSegments (std::min (inserted, capacity) + segment));
                ASSERT_EQ (slab.getNumSlotsMade(), ahead) << inserted;
                EXPECT_TRUE (slab.isMemoryCommitted());
            }
        }
        EXPECT_EQ (slab.getNumHeld(), (size_t) capacity);
        EXPECT_EQ (heldBlocks (*table).size(), (size_t) capacity);
    }
}

TEST (ReadCacheSlab, IdleWorkMakesTheSegmentAheadOnceAndKeepsWhatTheSlotsHold)
{
    constexpr int segment = QFBlockSlab::slotsPerSegment;
    QFBlockSlab slab (3 * segment);
    const auto hat = std::make_shared<QFBlockTable> (12, 10 * segment * QFSampleBlocks::samplesPerBlock);
    insertBlock (slab, hat, 3); // in the first segment, made by this claim

    EXPECT_EQ (idleWorkUntilDone (slab), 1); // the next segment, made and committed
    EXPECT_EQ (idleWorkUntilDone (slab), 0);
    EXPECT_EQ (slab.getNumSlotsMade(), 2 * segment);

    for (juce::int64 b = 4; b < segment + 4; ++b) // into the second segment: a third is made ahead
        insertBlock (slab, hat, b);
    EXPECT_EQ (idleWorkUntilDone (slab), 1);
    EXPECT_EQ (slab.getNumSlotsMade(), 3 * segment);

    // Two segments give their memory back; idle work makes them again, as the ring had reached
    // the second.
    slab.setCapacity (segment);
    EXPECT_EQ (slab.getNumSlotsMade(), segment);
    slab.setCapacity (3 * segment);
    EXPECT_EQ (idleWorkUntilDone (slab), 2);
    EXPECT_EQ (slab.getNumSlotsMade(), 3 * segment);

    QFBlockSlot* slot = hat->find (3);
    ASSERT_NE (slot, nullptr);
    const auto* samples = slot->getChannel (0);
    EXPECT_TRUE (std::all_of (samples, samples + QFSampleBlocks::samplesPerBlock, [] (float s) { return s == 3.0f; }));
}

TEST_F (ReadCacheFixture, RequestsMadeWhileWakesAreDeferredWakeTheirWorkerOnceWhenTheDeferralEnds)
{
    auto& cache = *rig.readCache;
    // Without a deferral every request wakes the worker: the positive control.
    auto before = cache.getNumWakeUps();
    for (juce::int64 block : { 0, 1, 2 })
    {
        cache.requestRun (handle->getFile(), block, 1);
        ASSERT_TRUE (waitFor ([&] { return isCached (block); }));
    }
    EXPECT_EQ (cache.getNumWakeUps() - before, 3u);

    before = cache.getNumWakeUps();
    {
        const QFReadCache::DeferredWakes deferred (cache);
        for (juce::int64 block : { 3, 4, 5 })
            cache.requestRun (handle->getFile(), block, 1);
        EXPECT_EQ (cache.getNumWakeUps(), before);
    }
    EXPECT_EQ (cache.getNumWakeUps() - before, 1u);
    EXPECT_TRUE (waitFor ([&] { return cachedBlocks().size() == 6; }));
}

TEST (ReadCacheSlab, TwoWorkersDoingIdleWorkAtOnceLeaveItDone)
{
    // Two workers look for idle work at the same moment; whichever ends its look last, the
    // slab must not be left believing work remains (a waiter for the committed memory would
    // wait until the next request woke a worker).
    constexpr int trials = 300;
    int leftUndone = 0;
    for (int trial = 0; trial < trials; ++trial)
    {
        QFBlockSlab slab (2 * QFBlockSlab::slotsPerSegment);
        std::atomic<int> ready { 0 };
        const auto work = [&]
        {
            ready.fetch_add (1);
            while (ready.load() < 2)
            {
            }
            while (slab.commitSomeMemory())
            {
            }
        };
        std::thread first (work), second (work);
        first.join();
        second.join();
        leftUndone += slab.isMemoryCommitted() ? 0 : 1;
    }
    EXPECT_EQ (leftUndone, 0);
}

TEST_F (ReadCacheFixture, ReleasingTheFileDropsItsBlocks)
{
    rig.readCache->requestBlocks (handle->getFile(), 0, true);
    ASSERT_TRUE (waitFor ([&] { return cachedBlocks().size() == 6; }));
    EXPECT_EQ (rig.readCache->getNumCachedBlocks(), 6u);
    rig.readCache->removeFile (*handle->getFile());
    EXPECT_TRUE (cachedBlocks().empty());
    EXPECT_EQ (rig.readCache->getNumCachedBlocks(), 0u);
}

TEST (ReadCacheLifetime, DestructionStopsBusyWorkersBeforeFreeingTheirWork)
{
    ScopedCacheSettings settings (32, 4096, 4);
    std::shared_ptr<QFSoundFile> file;
    {
        StreamingRig rig;
        const auto ramp = rig.writeRamp ("long.wav", 200000);
        auto handle = rig.pool->acquire (ramp.location, 0);
        file = handle->getFile();
        for (juce::int64 position = 0; position < 200000; position += 512)
            rig.readCache->requestBlocks (file, position, true);
        rig.pool->release (std::move (handle));
    }                                // the caches go while their workers read
    EXPECT_EQ (file.use_count(), 1); // no worker and no queued request holds the file any more
}

TEST (ReadCacheLifetime, ACacheDestroyedRightAfterItsConstructionStopsItsWorkersFirst)
{
    // The workers start making memory as soon as they run: destruction may come before, during or
    // after that, with or without a request queued.
    for (const int threads : { 1, 4 })
        for (int round = 0; round < 10; ++round)
        {
            ScopedCacheSettings settings (8, 4096, threads);
            StreamingRig rig;
            if (round % 2 == 1)
            {
                const auto ramp = rig.writeRamp ("short.wav", 3000);
                auto handle = rig.pool->acquire (ramp.location, 0);
                rig.readCache->requestBlocks (handle->getFile(), 0, true);
                rig.pool->release (std::move (handle));
            }
        }
    StreamingRig control; // a cache that lives on gets its workers' first segment
    EXPECT_TRUE (waitFor ([&] { return control.readCache->isMemoryCommitted(); }));
    EXPECT_EQ (control.readCache->getNumSlotsMade(), QFBlockSlab::slotsPerSegment);
}

TEST_F (ReadCacheFixture, AnIdleCacheHoldsOneSegmentWhateverItsCapacity)
{
    for (const int megabytes : { 128, 4096 })
    {
        ScopedCacheSettings changed (8, megabytes, 1);
        rig.readCache->updateCapacity();
        ASSERT_TRUE (waitFor ([&] { return rig.readCache->isMemoryCommitted(); }));
        EXPECT_EQ (rig.readCache->getCapacity(), megabytes * QFReadCache::blocksPerMegabyte);
        EXPECT_EQ (rig.readCache->getNumSlotsMade(), QFBlockSlab::slotsPerSegment) << megabytes;
    }
}

// A file of several segments streams through a cache that starts empty: every block comes while
// the slab grows under it, and must hold its own samples.
TEST_F (ReadCacheFixture, ReadsWhileTheCacheGrowsGetTheFilesSamples)
{
    constexpr int numBlocks = 3 * QFBlockSlab::slotsPerSegment + 40;
    constexpr int length = numBlocks * QFSampleBlocks::samplesPerBlock;
    const auto longRamp = rig.writeRamp ("long.wav", length);
    auto longHandle = rig.pool->acquire (longRamp.location, 0);
    auto& longUser = longHandle->getUser();

    juce::AudioBuffer<float> dest (2, QFSampleBlocks::samplesPerBlock);
    int blocksChecked = 0;
    for (juce::int64 first = 0; first < numBlocks; first += QFReadCache::maxRequestBlocks)
    {
        ASSERT_TRUE (rig.readCache->requestRun (longHandle->getFile(), first, QFReadCache::maxRequestBlocks));
        const auto end = std::min<juce::int64> (first + QFReadCache::maxRequestBlocks, numBlocks);
        for (auto block = first; block < end; ++block)
        {
            const auto position = QFSampleBlocks::firstSampleOf (block);
            const auto copy = [&]
            { return rig.readCache->copyCachedBlocks (longUser, dest, 0, dest.getNumSamples(), position); };
            ASSERT_TRUE (waitFor ([&] { return copy() == dest.getNumSamples(); })) << block;
            ASSERT_EQ (largestDifference (dest, longRamp.audio, dest.getNumSamples(), (int) position), 0.0f) << block;
            ++blocksChecked;
        }
        EXPECT_LE (rig.readCache->getNumSlotsMade(), rig.readCache->getCapacity());
    }
    EXPECT_EQ (blocksChecked, numBlocks);
    EXPECT_GE (rig.readCache->getNumSlotsMade(), numBlocks);
    rig.pool->release (std::move (longHandle));
}

namespace
{
/** Sample i of channel c of pressure file f: exact in 16 bits (within ±0.5), and different in
    every file at every i. */
float pressureSample (int file, int channel, int index)
{
    const auto step = (index * 7 + file * 7919 + channel * 101) % 32768;
    return (float) (step - 16384) / 32768.0f;
}
} // namespace

// More blocks stream than the cache holds, so slots are reused all the time while four workers fill
// them and several voices copy from them: a voice must only ever get its own file's samples.
TEST (ReadCacheUnderPressure, EvictionNeverHandsAVoiceAnotherFilesBlock)
{
    constexpr int numFiles = 5;
    constexpr int fileLength = 2000 * QFSampleBlocks::samplesPerBlock; // 10000 blocks for 8192 slots
    constexpr int numVoices = 3;
    constexpr int pieceLength = 2048;

    ScopedCacheSettings settings (8, 32, 4);
    StreamingRig rig;
    SampleFolder samples;
    std::vector<qfl::File> files;
    for (int f = 0; f < numFiles; ++f)
    {
        juce::AudioBuffer<float> audio (2, fileLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < fileLength; ++i)
                audio.setSample (c, i, pressureSample (f, c, i));
        files.emplace_back (
            samples.write ("pressure" + juce::String (f) + ".wav", audio, 44100.0, 16).getFullPathName());
    }
    ASSERT_EQ (rig.readCache->getCapacity(), 8192);
    ASSERT_EQ (rig.readCache->getNumWorkers(), 4);

    std::vector<std::vector<std::unique_ptr<QFSoundFileHandle>>> handles (numVoices);
    for (auto& voiceHandles : handles)
        for (const auto& file : files)
            voiceHandles.push_back (rig.pool->acquire (file, 0));

    std::atomic<int> wrongPieces { 0 };
    std::vector<std::thread> voices;
    for (int v = 0; v < numVoices; ++v)
        voices.emplace_back (
            [&, v]
            {
                juce::AudioBuffer<float> piece (2, pieceLength);
                for (int turn = 0; turn < numFiles; ++turn)
                {
                    const auto f = (v + turn) % numFiles;
                    auto& user = handles[(size_t) v][(size_t) f]->getUser();
                    QFStreamCursor cursor;
                    const auto& table = *user.file->blockTable;
                    for (int position = 0; position + pieceLength <= fileLength; position += pieceLength)
                    {
                        // Keeps pace with the workers, mostly, so that the reads come from the slots.
                        const auto last = QFSampleBlocks::blockOf (position + pieceLength - 1);
                        waitFor ([&] { return table.holds (last); }, 50);
                        rig.pool->read (cursor, user, piece, pieceLength, position, true, true);
                        for (int i = 0; i < pieceLength; i += 7)
                            if (piece.getSample (0, i) != pressureSample (f, 0, position + i)
                                || piece.getSample (1, i) != pressureSample (f, 1, position + i))
                            {
                                ++wrongPieces;
                                break;
                            }
                    }
                }
            });
    for (auto& voice : voices)
        voice.join();

    EXPECT_EQ (wrongPieces.load(), 0);
    EXPECT_GT (rig.readCache->getNumBlocksRead(), (juce::uint64) 8192); // the slots were reused
    for (auto& voiceHandles : handles)
        for (auto& handle : voiceHandles)
            rig.pool->release (std::move (handle));
}
