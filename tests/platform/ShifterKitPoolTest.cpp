#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitPool.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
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

constexpr int qualities[] { ztxQualityFine, ztxQualityFast };

/** Sets the prepared bounds for a test, and puts the defaults back after it: they are the
    process's. */
struct PreparedBounds
{
    PreparedBounds (int fine, int fast)
    {
        ztxSetPreparedBound (ztxQualityFine, fine);
        ztxSetPreparedBound (ztxQualityFast, fast);
    }
    ~PreparedBounds() { setDefaults(); }

    static void setDefaults()
    {
        ztxSetPreparedBound (ztxQualityFine, QFShifterKitPool::maxStreams);
        ztxSetPreparedBound (ztxQualityFast, QFShifterKitPool::defaultFastBound);
    }
};

QFShifterKitInstance* create (const void* owner, int quality)
{
    return ztxCreate (owner, ztxModeStreaming, quality, 2, 44100.0f, &silentInput, nullptr);
}

/** Withdraws the owners' demands and waits until nothing is built. */
void withdraw (std::initializer_list<const void*> owners)
{
    for (const auto* owner : owners)
        ztxSetDemand (owner, 2, 44100.0f, 0);
    EXPECT_TRUE (testsupport::waitFor ([] { return QFShifterKitPool::getInstance().getNumBuilt() == 0; },
                                       builderWaitMilliseconds))
        << "owners without a demand keep nothing";
}

/** Each test starts from a pool as a fresh process has it: the tests before may have left demands
    standing (the kit's other tests keep one per rate for their streams) and bounds changed (the
    budget of shifted streams publishes its own). */
class ShifterKitPool : public testing::Test
{
protected:
    void SetUp() override
    {
        QFShifterKitPool::getInstance().withdrawEveryDemandForTests();
        PreparedBounds::setDefaults();
        ASSERT_TRUE (testsupport::waitFor (
            []
            {
                auto& pool = QFShifterKitPool::getInstance();
                return pool.getNumBuilt() == 0 && pool.getNumInUse() == 0 && pool.isSettled();
            },
            builderWaitMilliseconds))
            << "what the tests before left goes";
    }

    void TearDown() override { PreparedBounds::setDefaults(); }
};
} // namespace

TEST_F (ShifterKitPool, ADemandIsBuiltAheadKeptWhileRunningAndLetGoWhenWithdrawn)
{
    auto& pool = QFShifterKitPool::getInstance();
    const int owner = 0;
    // Room for the spares beside them within the bound.
    const int streams = QFShifterKitPool::maxStreams - QFShifterKitPool::spareInstances;

    ztxSetDemand (&owner, 2, 44100.0f, streams);
    for (const int quality : qualities)
        EXPECT_GE (pool.getNumFree (quality), std::min (streams, QFShifterKitPool::immediateInstances))
            << quality << ": the first ones before it returns";
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    for (const int quality : qualities)
        EXPECT_GE (pool.getNumFree (quality), streams) << quality << ": the rest in the background";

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

// The instances of a host render on threads of their own, but the process can shift only so much
// at once: the owners at one rate share what is built, within the process's bound, so that N
// instances keep as many ready as two would. Any owner's stream takes any free one, and what one
// owner withdraws stays kept while another needs it.
TEST_F (ShifterKitPool, OwnersAtOneRateShareTheInstancesKeptReadyWithinTheProcesssBound)
{
    auto& pool = QFShifterKitPool::getInstance();
    constexpr int numOwners = 3;
    const int owners[numOwners] {};
    const int demands[numOwners] { 10 * QFShifterKitPool::maxStreams, QFShifterKitPool::maxStreams,
                                   QFShifterKitPool::maxStreams };
    for (int i = 0; i < numOwners; ++i)
        ztxSetDemand (&owners[i], 2, 44100.0f, demands[i]);
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_EQ (pool.getNumBuilt (ztxQualityFine), QFShifterKitPool::maxStreams);
    EXPECT_EQ (pool.getDemand(), demands[0] + demands[1] + demands[2]);

    // The owners' streams, in turn, take every one of them.
    std::vector<QFShifterKitInstance*> running;
    for (int i = 0; i < QFShifterKitPool::maxStreams; ++i)
        running.push_back (create (&owners[i % numOwners], ztxQualityFine));
    EXPECT_EQ (std::count (running.begin(), running.end(), nullptr), 0) << "each owner takes what is free";
    const auto missesBefore = pool.getNumMisses();
    for (const auto& owner : owners)
        EXPECT_EQ (create (&owner, ztxQualityFine), nullptr) << "the next one plays without a shifter";
    EXPECT_EQ (pool.getNumMisses(), missesBefore + numOwners);
    // The builder looks again while they run: still no more.
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_EQ (pool.getNumBuilt (ztxQualityFine), QFShifterKitPool::maxStreams);

    for (auto* instance : running)
        ztxDestroy (instance);
    ztxSetDemand (&owners[0], 2, 44100.0f, 0);
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    EXPECT_EQ (pool.getNumBuilt (ztxQualityFine), QFShifterKitPool::maxStreams) << "the others still need them";
    EXPECT_EQ (create (&owners[0], ztxQualityFine), nullptr) << "an owner that withdrew takes none";
    auto* stillLent = create (&owners[1], ztxQualityFine);
    EXPECT_NE (stillLent, nullptr);
    ztxDestroy (stillLent);

    withdraw ({ &owners[1], &owners[2] });
}

// A shifter works at the rate it was built for: owners at another rate have instances of their own.
TEST_F (ShifterKitPool, OwnersAtAnotherRateGetInstancesOfTheirOwn)
{
    auto& pool = QFShifterKitPool::getInstance();
    const int at44 = 0, at48 = 0, alsoAt48 = 0;
    ztxSetDemand (&at44, 2, 44100.0f, 2);
    ztxSetDemand (&at48, 2, 48000.0f, 2);
    ztxSetDemand (&alsoAt48, 2, 48000.0f, 2);
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));

    auto* first = create (&at44, ztxQualityFine);
    auto* second = create (&at48, ztxQualityFine);
    auto* third = create (&alsoAt48, ztxQualityFine);
    ASSERT_TRUE (first != nullptr && second != nullptr && third != nullptr);
    EXPECT_NE (first->reserve, second->reserve);
    EXPECT_EQ (second->reserve, third->reserve);

    for (auto* instance : { first, second, third })
        ztxDestroy (instance);
    withdraw ({ &at44, &at48, &alsoAt48 });
}

TEST_F (ShifterKitPool, EachQualityFollowsItsPreparedBoundUpAndDown)
{
    auto& pool = QFShifterKitPool::getInstance();
    const PreparedBounds bounds (8, 10);
    const int owner = 0;
    constexpr int demand = 40;
    ztxSetDemand (&owner, 2, 44100.0f, demand);

    struct Step
    {
        int quality, bound;
    };
    // Up and down, one quality at a time, the other staying where its bound keeps it.
    for (const auto& step : { Step { ztxQualityFine, 8 }, Step { ztxQualityFast, 10 }, Step { ztxQualityFine, 24 },
                              Step { ztxQualityFast, 30 }, Step { ztxQualityFine, 3 }, Step { ztxQualityFast, 0 },
                              Step { ztxQualityFast, 60 }, Step { ztxQualityFine, 0 } })
    {
        ztxSetPreparedBound (step.quality, step.bound);
        const auto built = [&] (int quality) { return std::min (pool.getPreparedBound (quality), demand); };
        EXPECT_TRUE (testsupport::waitFor (
            [&]
            {
                return pool.getNumBuilt (ztxQualityFine) == built (ztxQualityFine)
                       && pool.getNumBuilt (ztxQualityFast) == built (ztxQualityFast) && pool.isSettled();
            },
            builderWaitMilliseconds))
            << step.quality << " at " << step.bound << ": " << pool.getNumBuilt (ztxQualityFine) << " fine and "
            << pool.getNumBuilt (ztxQualityFast) << " fast built";
    }
    withdraw ({ &owner });
}

TEST_F (ShifterKitPool, AnInstanceOfOneQualityIsNeverHandedOutForTheOther)
{
    auto& pool = QFShifterKitPool::getInstance();
    const PreparedBounds bounds (2, 3);
    const int owner = 0;
    ztxSetDemand (&owner, 2, 44100.0f, 10);
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));

    // Every fine one and one fast one run.
    std::vector<QFShifterKitInstance*> running;
    for (const int quality : { ztxQualityFine, ztxQualityFine, ztxQualityFast })
    {
        running.push_back (create (&owner, quality));
        ASSERT_NE (running.back(), nullptr) << quality;
        EXPECT_EQ (running.back()->quality, quality);
    }

    // Fast ones are free, and the next fine stream gets none of them.
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));
    ASSERT_GT (pool.getNumFree (ztxQualityFast), 0) << "positive control: a fast one is free";
    const auto fineMisses = pool.getNumMisses (ztxQualityFine), fastMisses = pool.getNumMisses (ztxQualityFast);
    EXPECT_EQ (create (&owner, ztxQualityFine), nullptr);
    EXPECT_EQ (pool.getNumMisses (ztxQualityFine), fineMisses + 1);
    EXPECT_EQ (pool.getNumMisses (ztxQualityFast), fastMisses);

    for (auto* instance : running)
        ztxDestroy (instance);
    withdraw ({ &owner });
}

TEST_F (ShifterKitPool, AWaitingCreateHasOneBuiltBeyondTheBound)
{
    auto& pool = QFShifterKitPool::getInstance();
    const PreparedBounds bounds (1, 1);
    const int owner = 0;
    ztxSetDemand (&owner, 2, 44100.0f, 1);
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));

    for (const int quality : qualities)
    {
        auto* first = create (&owner, quality);
        ASSERT_NE (first, nullptr) << quality;
        ASSERT_EQ (create (&owner, quality), nullptr) << quality << ": the bound is reached";
        auto* beyond = ztxCreateWaiting (&owner, ztxModeStreaming, quality, 2, 44100.0f, &silentInput, nullptr,
                                         builderWaitMilliseconds);
        ASSERT_NE (beyond, nullptr) << quality;
        EXPECT_EQ (beyond->quality, quality);
        EXPECT_EQ (pool.getNumBuilt (quality), 2) << quality;

        ztxDestroy (beyond);
        ztxDestroy (first);
        EXPECT_TRUE (testsupport::waitFor ([&] { return pool.getNumBuilt (quality) == 1; }, builderWaitMilliseconds))
            << quality << ": the one beyond the bound goes once it is free";
    }
    withdraw ({ &owner });
}

TEST_F (ShifterKitPool, AWaitingCreateAtTheCapacityWaitsForOneGivenBackAndElseGivesUp)
{
    auto& pool = QFShifterKitPool::getInstance();
    constexpr int capacity = QFShifterKitPool::fastCapacity;
    const PreparedBounds bounds (0, capacity);
    // Enough owners that what is kept for each of them fills the capacity.
    constexpr int numOwners = capacity / QFShifterKitPool::fastPerOwner;
    const int owners[numOwners] {};
    for (const auto& each : owners)
        ztxSetDemand (&each, 2, 44100.0f, QFShifterKitPool::fastPerOwner);
    const auto& owner = owners[0];
    ASSERT_TRUE (testsupport::waitFor ([&] { return pool.isSettled(); }, builderWaitMilliseconds));

    std::vector<QFShifterKitInstance*> running;
    for (int i = 0; i < capacity; ++i)
        running.push_back (create (&owner, ztxQualityFast));
    ASSERT_EQ (std::count (running.begin(), running.end(), nullptr), 0);
    const auto createWaiting = [&] (int waitMs)
    { return ztxCreateWaiting (&owner, ztxModeStreaming, ztxQualityFast, 2, 44100.0f, &silentInput, nullptr, waitMs); };

    // Nothing more can be built: it waits its time, then gives up.
    constexpr int waitMs = 200;
    const auto missesBefore = pool.getNumMisses (ztxQualityFast);
    const auto startedAt = std::chrono::steady_clock::now();
    EXPECT_EQ (createWaiting (waitMs), nullptr);
    EXPECT_GE (std::chrono::steady_clock::now() - startedAt, std::chrono::milliseconds (waitMs));
    EXPECT_EQ (pool.getNumMisses (ztxQualityFast), missesBefore + 1);
    EXPECT_EQ (pool.getNumBuilt (ztxQualityFast), capacity);

    // One given back while it waits is its.
    auto* givenBack = running.back();
    running.pop_back();
    std::thread stream ([givenBack] { ztxDestroy (givenBack); });
    auto* taken = createWaiting (builderWaitMilliseconds);
    stream.join();
    EXPECT_EQ (taken, givenBack);
    running.push_back (taken);

    for (auto* instance : running)
        ztxDestroy (instance);
    for (const auto& each : owners)
        ztxSetDemand (&each, 2, 44100.0f, 0);
    withdraw ({});
}
