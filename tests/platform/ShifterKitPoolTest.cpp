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
        running.push_back (ztxCreate (&owner, ztxModeStreaming, ztxQualityFine, 2, 44100.0f, &silentInput, nullptr));
    EXPECT_EQ (pool.getNumMisses(), missesBefore);
    EXPECT_EQ (std::count (running.begin(), running.end(), nullptr), 0);

    // While they run, spares wait beside them for voices no demand foresaw.
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_GE (pool.getNumFree(), QFShifterKitPool::spareInstances);

    for (auto* instance : running)
        ztxDestroy (instance);
    ztxSetDemand (&owner, 2, 44100.0f, 0);
    EXPECT_TRUE (testsupport::waitFor ([&] { return pool.getNumBuilt() == 0; }, builderWaitMilliseconds))
        << pool.getNumBuilt() << " instances nobody needs were kept";
}

TEST (ShifterKitPool, NeverBuildsMoreForAnOwnerThanTheStreamsThatFitInOneRender)
{
    auto& pool = QFShifterKitPool::getInstance();
    // Each owner (an instance, rendered on a thread of its own) has the bound to itself.
    constexpr int numOwners = 3;
    const int owners[numOwners] {};
    const int demands[numOwners] { 10 * QFShifterKitPool::maxStreams, QFShifterKitPool::maxStreams,
                                   QFShifterKitPool::maxStreams };
    for (int i = 0; i < numOwners; ++i)
        ztxSetDemand (&owners[i], 2, 44100.0f, demands[i]);
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_EQ (pool.getNumBuilt(), numOwners * QFShifterKitPool::maxStreams);

    std::vector<QFShifterKitInstance*> running;
    for (const auto& owner : owners)
        for (int i = 0; i < QFShifterKitPool::maxStreams; ++i)
            running.push_back (
                ztxCreate (&owner, ztxModeStreaming, ztxQualityFine, 2, 44100.0f, &silentInput, nullptr));
    EXPECT_EQ (std::count (running.begin(), running.end(), nullptr), 0) << "every owner runs as many as the bound";
    const auto missesBefore = pool.getNumMisses();
    for (const auto& owner : owners)
        EXPECT_EQ (ztxCreate (&owner, ztxModeStreaming, ztxQualityFine, 2, 44100.0f, &silentInput, nullptr), nullptr)
            << "the next one plays without a shifter";
    EXPECT_EQ (pool.getNumMisses(), missesBefore + numOwners);
    // The builder looks again while they run: still no more.
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_EQ (pool.getNumBuilt(), numOwners * QFShifterKitPool::maxStreams);

    for (auto* instance : running)
        ztxDestroy (instance);
    for (const auto& owner : owners)
        ztxSetDemand (&owner, 2, 44100.0f, 0);
    EXPECT_TRUE (testsupport::waitFor ([&] { return pool.getNumBuilt() == 0; }, builderWaitMilliseconds))
        << "owners without a demand keep nothing";
}
