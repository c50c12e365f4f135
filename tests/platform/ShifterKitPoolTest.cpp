#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitPool.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
int silentInput (float* const*, int, void*)
{
    return 0;
}

/** How long a test waits for the pool's background builder; the bound only keeps a broken builder
    from hanging the run. */
constexpr int builderWaitMilliseconds = 2 * 60 * 1000;
} // namespace

TEST (ShifterKitPool, ADemandIsBuiltAheadKeptWhileRunningAndLetGoWhenWithdrawn)
{
    auto& pool = QFShifterKitPool::getInstance();
    const int owner = 0;
    // Room for the spares beside them within the bound.
    const int streams = QFShifterKitPool::maxStreams - QFShifterKitPool::spareInstances;

    ztxSetDemand (&owner, 2, 44100.0f, streams);
    EXPECT_GE (pool.getNumFree(), std::min (streams, QFShifterKitPool::immediateInstances))
        << "the first ones before it returns";
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_GE (pool.getNumFree(), streams) << "the rest in the background";

    const auto missesBefore = pool.getNumMisses();
    std::vector<QFShifterKitInstance*> running;
    for (int i = 0; i < streams; ++i)
        running.push_back (ztxCreate (ztxModeStreaming, ztxQualityFine, 2, 44100.0f, &silentInput, nullptr));
    EXPECT_EQ (pool.getNumMisses(), missesBefore);
    EXPECT_EQ (std::count (running.begin(), running.end(), nullptr), 0);

    // While they run, spares wait beside them for voices no demand foresaw.
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_GE (pool.getNumFree(), QFShifterKitPool::spareInstances);

    for (auto* instance : running)
        ztxDestroy (instance);
    ztxSetDemand (&owner, 2, 44100.0f, 0);
    EXPECT_TRUE (testsupport::waitFor ([&] { return pool.getNumFree() <= 2 * QFShifterKitPool::spareInstances + 1; },
                                       builderWaitMilliseconds))
        << pool.getNumFree() << " instances nobody needs were kept";
}

TEST (ShifterKitPool, NeverBuildsMoreThanTheStreamsThatFitInRealTime)
{
    auto& pool = QFShifterKitPool::getInstance();
    const int owner = 0, otherOwner = 0;
    ztxSetDemand (&owner, 2, 44100.0f, 10 * QFShifterKitPool::maxStreams);
    ztxSetDemand (&otherOwner, 2, 44100.0f, QFShifterKitPool::maxStreams);
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_EQ (pool.getNumBuilt(), QFShifterKitPool::maxStreams);

    std::vector<QFShifterKitInstance*> running;
    for (int i = 0; i < QFShifterKitPool::maxStreams; ++i)
        running.push_back (ztxCreate (ztxModeStreaming, ztxQualityFine, 2, 44100.0f, &silentInput, nullptr));
    EXPECT_EQ (std::count (running.begin(), running.end(), nullptr), 0) << "as many streams as the bound run";
    const auto missesBefore = pool.getNumMisses();
    auto* beyond = ztxCreate (ztxModeStreaming, ztxQualityFine, 2, 44100.0f, &silentInput, nullptr);
    EXPECT_EQ (beyond, nullptr) << "the next one plays without a shifter";
    EXPECT_EQ (pool.getNumMisses(), missesBefore + 1);
    // The builder looks again while they run: still no more.
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_EQ (pool.getNumBuilt(), QFShifterKitPool::maxStreams);

    for (auto* instance : running)
        ztxDestroy (instance);
    ztxSetDemand (&owner, 2, 44100.0f, 0);
    ztxSetDemand (&otherOwner, 2, 44100.0f, 0);
}
