#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFileUser.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
std::vector<juce::int64> blockRange (juce::int64 first, juce::int64 last)
{
    std::vector<juce::int64> blocks;
    for (auto b = first; b <= last; ++b)
        blocks.push_back (b);
    return blocks;
}

std::vector<juce::int64> joined (std::vector<juce::int64> a, const std::vector<juce::int64>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

struct PreloadFixture : ::testing::Test
{
    ScopedCacheSettings settings { 2, 128, 1 };
    StreamingRig rig;

    /** Asks the preload thread for the handle's ranges; the caller waits for the blocks. */
    void preload (QFSoundFileHandle& handle, int regionStart, int regionEnd)
    {
        handle.setPreloadRanges (regionStart, regionEnd, 0, 0);
        rig.pool->requestPreload (handle.getFile(), handle.getPathKey());
    }

    static std::vector<juce::int64> preloadedBlocks (const QFSoundFile& file) { return file.preloaded->getBlocks(); }
};
} // namespace

TEST (PreloadBlocks, SelectionTakesTheEndBlocksOfRegionAndLoop)
{
    struct Case
    {
        int regionStart, regionEnd, loopStart, loopEnd, buffers;
        std::vector<juce::int64> expected;
    };
    const Case cases[] = {
        { 0, 100000, 0, 0, 8, joined (blockRange (0, 7), blockRange (188, 195)) },
        { 0, 2000, 0, 0, 8, { 0, 1, 2, 1, 2, 3 } }, // head and tail overlap on a short range
        { 600, 1000, 0, 0, 8, {} },                 // start and end in one block
        { 1000, 1200, 0, 0, 8, { 1, 2 } },          // 1200 lies in block 2
        { 0, 100000, 51200, 61440, 0, {} },
        { 0, 100000, 51200, 61440, -4, {} },
        { 0, 100000, 51200, 61440, 2, { 0, 1, 194, 195, 100, 101, 119, 120 } },
        { 0, 5000, 0, 5000, 2, { 0, 1, 8, 9, 0, 1, 8, 9 } }, // loop blocks repeat region blocks
        { 5000, 0, 0, 0, 2, {} },                            // an end before the start counts as the start
    };
    for (const auto& c : cases)
        EXPECT_EQ (QFPreloadCache::selectBlocks (c.regionStart, c.regionEnd, c.loopStart, c.loopEnd, c.buffers),
                   c.expected)
            << c.regionStart << ".." << c.regionEnd << " loop " << c.loopStart << ".." << c.loopEnd << " N "
            << c.buffers;
}

TEST_F (PreloadFixture, HandlesSelectWithTheUsablePreloadSetting)
{
    const auto ramp = rig.writeRamp ("ramp.wav", 1000);
    auto handle = rig.pool->acquire (ramp.location, 0);
    for (const auto setting : { 8, 0, -3, 100000 })
    {
        ScopedCacheSettings changed (setting, 128, 1);
        handle->setPreloadRanges (0, 1 << 20, 0, 0);
        const auto expected = QFPreloadCache::selectBlocks (0, 1 << 20, 0, 0, juce::jlimit (0, 256, setting));
        EXPECT_EQ (handle->getUser().preloadBlocks, expected) << setting;
    }
    rig.pool->release (std::move (handle));
}

TEST_F (PreloadFixture, ThreadInstallsTheWantedBlocksAndDropsTheOthers)
{
    const auto ramp = rig.writeRamp ("ramp.wav", 20000);
    auto handle = rig.pool->acquire (ramp.location, 0);
    const auto& file = *handle->getFile();

    preload (*handle, 0, 20000); // blocks 0, 1, 38, 39
    ASSERT_TRUE (waitFor ([&] { return preloadedBlocks (file) == std::vector<juce::int64> { 0, 1, 38, 39 }; }));

    juce::AudioBuffer<float> dest (2, 1024);
    EXPECT_EQ (rig.preloadCache->copyPreloadedBlocks (handle->getUser(), dest, 1024, 0), 1024);
    EXPECT_EQ (largestDifference (dest, ramp.audio, 1024, 0), 0.0f);
    // From inside block 1, the copy stops where block 2 is missing.
    EXPECT_EQ (rig.preloadCache->copyPreloadedBlocks (handle->getUser(), dest, 100, 1000), 24);
    EXPECT_EQ (largestDifference (dest, ramp.audio, 24, 1000), 0.0f);
    // The end block, past the file's last sample, holds silence.
    EXPECT_EQ (rig.preloadCache->copyPreloadedBlocks (handle->getUser(), dest, 512, 39 * 512), 512);
    EXPECT_EQ (largestDifference (dest, ramp.audio, 20000 - 39 * 512, 39 * 512), 0.0f);
    EXPECT_EQ (dest.getMagnitude (20000 - 39 * 512, 39 * 512 + 512 - 20000), 0.0f);

    // A new list replaces the old one: block 1 stays, 0, 38 and 39 go.
    preload (*handle, 512, 2048);
    EXPECT_TRUE (waitFor ([&] { return preloadedBlocks (file) == std::vector<juce::int64> { 1, 2, 3, 4 }; }));
    EXPECT_EQ (rig.preloadCache->copyPreloadedBlocks (handle->getUser(), dest, 100, 0), 0);

    rig.pool->release (std::move (handle));
}

TEST_F (PreloadFixture, MonoBlocksFillBothChannels)
{
    const auto ramp = rig.writeRamp ("mono.wav", 3000, 1);
    auto handle = rig.pool->acquire (ramp.location, 0);
    preload (*handle, 0, 3000);
    ASSERT_TRUE (waitFor ([&] { return ! preloadedBlocks (*handle->getFile()).empty(); }));

    juce::AudioBuffer<float> dest (2, 512);
    dest.clear();
    EXPECT_EQ (rig.preloadCache->copyPreloadedBlocks (handle->getUser(), dest, 512, 0), 512);
    EXPECT_EQ (largestDifference (dest, ramp.audio, 512, 0), 0.0f); // channel 1 compared with channel 0
    EXPECT_GT (dest.getMagnitude (1, 0, 512), 0.0f);

    rig.pool->release (std::move (handle));
}

// A state load waits for its preloads: once the wait returns true every block is in. A wait that runs out first says so and leaves the request to be read.
TEST_F (PreloadFixture, WaitingForTheQueueReturnsOnceEveryBlockIsIn)
{
    ScopedCacheSettings many { 256, 128, 1 };
    const auto ramp = rig.writeRamp ("ramp.wav", 600000);
    auto handle = rig.pool->acquire (ramp.location, 0);
    const auto& file = *handle->getFile();
    preload (*handle, 0, 600000);
    const auto wanted = handle->getUser().preloadBlocks.size();

    EXPECT_TRUE (rig.preloadCache->waitUntilRead (10000));
    EXPECT_EQ (file.preloaded->size(), wanted);
    EXPECT_TRUE (rig.preloadCache->waitUntilRead (0)); // nothing queued

    rig.pool->release (std::move (handle));
}
