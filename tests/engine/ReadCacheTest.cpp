#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFileUser.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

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

juce::AudioBuffer<float> blockOfValue (float value)
{
    juce::AudioBuffer<float> buffer (1, QFSampleBlocks::samplesPerBlock);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), value, buffer.getNumSamples());
    return buffer;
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

TEST (ReadCacheStore, EvictionKeepsTheStoreWithinCapacityOldestFirst)
{
    QFReadCache::BlockStore store (4);
    std::vector<juce::AudioBuffer<float>> freed;
    constexpr juce::int64 kick = 11, snare = 22;

    for (juce::int64 b = 0; b < 6; ++b)
    {
        store.insert (kick, b, blockOfValue ((float) b), freed);
        store.evictBeyondCapacity (freed);
        EXPECT_LE (store.getNumBlocks(), 4u);
    }
    EXPECT_FALSE (store.contains (kick, 0));
    EXPECT_FALSE (store.contains (kick, 1));
    for (juce::int64 b = 2; b < 6; ++b)
        EXPECT_TRUE (store.contains (kick, b)) << b;
    ASSERT_EQ (freed.size(), 2u);
    EXPECT_EQ (freed[0].getSample (0, 0), 0.0f); // the oldest went first
    EXPECT_EQ (freed[1].getSample (0, 0), 1.0f);

    // A block inserted twice keeps its first buffer; the second is handed back.
    freed.clear();
    store.insert (kick, 5, blockOfValue (50.0f), freed);
    ASSERT_EQ (freed.size(), 1u);
    EXPECT_EQ (freed[0].getSample (0, 0), 50.0f);
    store.evictBeyondCapacity (freed);
    EXPECT_FALSE (store.contains (kick, 2));

    // A removed file's entries age out without effect on the blocks inserted after it.
    auto removed = store.removeFile (kick);
    EXPECT_EQ (removed.mapped().size(), 3u);
    for (juce::int64 b = 0; b < 3; ++b)
    {
        store.insert (snare, b, blockOfValue (1.0f), freed);
        store.evictBeyondCapacity (freed);
    }
    EXPECT_EQ (store.getNumBlocks(), 3u);

    // A lowered capacity takes effect at the next eviction.
    store.setCapacity (1);
    store.evictBeyondCapacity (freed);
    EXPECT_EQ (store.getNumBlocks(), 1u);
    EXPECT_TRUE (store.contains (snare, 2));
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
