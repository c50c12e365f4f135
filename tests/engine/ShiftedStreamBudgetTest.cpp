#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFShiftedStreamBudget.h"
#include "engine/QFShifterStartBudget.h"
#include "platform/QFShifterKit.h"

#include "support/FixedShiftedStreamCosts.h"
#include "support/WorkersInUse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
/** Counts streams of a quality as running for the scope. */
class RunningStreams
{
public:
    RunningStreams (int quality, int count) : quality (quality), count (count)
    {
        for (int i = 0; i < count; ++i)
            QFShiftedStreamBudget::streamStarted (quality);
    }
    ~RunningStreams()
    {
        for (int i = 0; i < count; ++i)
            QFShiftedStreamBudget::streamEnded (quality);
    }

    RunningStreams (const RunningStreams&) = delete;
    RunningStreams& operator= (const RunningStreams&) = delete;

private:
    const int quality, count;
};

/** The notes real time admits to a shifter, one after another until one would play resampled. */
struct Admitted
{
    int fine = 0, fast = 0;
};

Admitted admitUntilResampled()
{
    Admitted admitted;
    for (int note = 0; note < 10000; ++note)
    {
        const int quality = QFShiftedStreamBudget::chooseQuality (false);
        if (quality == QFShiftedStreamBudget::noShifter)
            break;
        QFShiftedStreamBudget::streamStarted (quality);
        ++(quality == ztxQualityFine ? admitted.fine : admitted.fast);
    }
    for (int i = 0; i < admitted.fine; ++i)
        QFShiftedStreamBudget::streamEnded (ztxQualityFine);
    for (int i = 0; i < admitted.fast; ++i)
        QFShiftedStreamBudget::streamEnded (ztxQualityFast);
    return admitted;
}

/** Keeps the calling thread busy for seconds of its own CPU time, as a start of that cost would. */
void spendCpu (double seconds)
{
    const double until = QFShifterStartBudget::threadCpuSeconds() + seconds;
    while (QFShifterStartBudget::threadCpuSeconds() < until)
    {
    }
}

/** The starts of quality that a fresh real-time block of numSamples at 48 kHz takes in. */
int startsAdmittedToABlock (int quality, int numSamples)
{
    const QFShifterStartBudget::Block block (numSamples, 48000.0);
    int starts = 0;
    while (starts < 100000 && QFShifterStartBudget::startsInBlock (false, quality))
        ++starts;
    return starts;
}
} // namespace

// A batch of shifted notes takes as many workers as the streams' load needs, a quarter of a core
// per thread: a few streams render on the audio thread alone, where waiting for helpers would cost
// more than it saves; offline every worker joins in.
TEST (ShiftedStreamBudget, WorkersJoinABatchAsTheLoadOfTheStreamsNeeds)
{
    const int workers = qfl::RealtimeWorkers::getInstance().getNumWorkers();
    const testsupport::FixedShiftedStreamCosts costs (0.1, 0.01);
    struct Case
    {
        int fine, fast, workersWanted;
    };
    const Case cases[] = {
        { 0, 0, 0 }, { 2, 0, 0 }, { 2, 4, 0 }, { 3, 0, 1 }, { 2, 10, 1 }, { 6, 0, 2 }, { 64, 64, workers },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fine << " fine and " << c.fast << " fast streams");
        const RunningStreams fine (ztxQualityFine, c.fine), fast (ztxQualityFast, c.fast);
        EXPECT_EQ (QFShiftedStreamBudget::workersFor (false), std::min (c.workersWanted, workers));
        EXPECT_EQ (QFShiftedStreamBudget::workersFor (true), workers) << "offline";
    }
}

// The streams admitted fill the helpers' share of their time. With few helpers they also fit on
// one thread fewer, as when the system gives a helper's core to something else for a while: on
// two cores the audio thread then renders every stream alone, and must still finish in time. The
// fine ones leave the fast shifter room for the rest of a chord.
TEST (ShiftedStreamBudget, TheStreamsAdmittedStillFitWhenAHelperIsKeptFromItsCore)
{
    constexpr double fineCost = 0.1, fastCost = 0.01;
    const testsupport::FixedShiftedStreamCosts costs (fineCost, fastCost);
    struct Case
    {
        int workersInUse;
        double coresForStreams;
    };
    const Case cases[] = { { 0, 0.5 }, { 1, 0.8 }, { 3, 2.0 }, { 7, 4.0 } };
    for (const auto& c : cases)
    {
        if (c.workersInUse > qfl::RealtimeWorkers::getInstance().getNumWorkers())
            continue;
        SCOPED_TRACE (testing::Message() << c.workersInUse << " workers beside the audio thread");
        const testsupport::WorkersInUse workers (c.workersInUse);
        const auto admitted = admitUntilResampled();
        const double fineLoad = admitted.fine * fineCost;
        const double load = fineLoad + admitted.fast * fastCost;
        EXPECT_LE (load, c.coresForStreams + 1.0e-9);
        EXPECT_GT (load, c.coresForStreams - fastCost) << "the share is filled";
        EXPECT_LE (fineLoad, QFShiftedStreamBudget::fineShare * c.coresForStreams + 1.0e-9);
        EXPECT_GT (fineLoad, QFShiftedStreamBudget::fineShare * c.coresForStreams - fineCost);
    }
}

// The starts admitted to a block are made in its batch beside the streams, so they bring workers
// in too: a note onset does not fall on the audio thread alone.
TEST (ShiftedStreamBudget, StartsAdmittedToTheBlockBringWorkersIn)
{
    if (qfl::RealtimeWorkers::getInstance().getNumWorkers() == 0)
        GTEST_SKIP() << "a single core: no workers";
    const testsupport::FixedShiftedStreamCosts costs (0.1, 0.01);
    const RunningStreams fine (ztxQualityFine, 2);
    const QFShifterStartBudget::Block block (512, 48000.0);
    EXPECT_EQ (QFShiftedStreamBudget::workersFor (false), 0) << "the streams alone";
    ASSERT_TRUE (QFShifterStartBudget::startsInBlock (false, ztxQualityFine)) << "an empty block has time for a start";
    EXPECT_GE (QFShiftedStreamBudget::workersFor (false), 1) << "with a start admitted";
}

// A shifted stream's render calls are mostly cheap, and one in four or so does its shifter's
// work. The estimate the budget admits notes on must hold the streams' mean through that
// unevenness: one that sank with a run of cheap calls would let in a chord's notes beyond what
// the cores can take.
TEST (ShiftedStreamBudget, TheCostEstimateHoldsTheMeanOfUnevenCalls)
{
    QFShiftedStreamBudget::resetForTests();
    constexpr double rate = 44100.0, cheapShare = 0.01, dearShare = 0.23, dearChance = 0.25;
    constexpr int samples = 128;
    const double mean = (1.0 - dearChance) * cheapShare + dearChance * dearShare;
    std::mt19937 random (80);
    std::bernoulli_distribution dear (dearChance);
    const auto renderOnce = [&]
    {
        const double share = dear (random) ? dearShare : cheapShare;
        QFShiftedStreamBudget::noteRenderTime (ztxQualityFine, share * samples / rate, samples, rate);
    };
    for (int call = 0; call < 20000; ++call)
        renderOnce();

    double lowest = 1.0, highest = 0.0;
    for (int call = 0; call < 20000; ++call)
    {
        renderOnce();
        lowest = std::min (lowest, QFShiftedStreamBudget::getCost (ztxQualityFine));
        highest = std::max (highest, QFShiftedStreamBudget::getCost (ztxQualityFine));
    }
    QFShiftedStreamBudget::resetForTests();
    EXPECT_GT (lowest, 0.8 * mean);
    EXPECT_LT (highest, 1.2 * mean);
}

// A fine start costs several times what a fast one does, and a chord's starts mix the two. Weighed
// at one estimate of both, a fine start looks cheaper than it is, and a block takes in more fine
// starts than its time holds: the note onset that makes them is late.
TEST (ShifterStartBudget, EachQualitysStartsAreWeighedAtWhatTheyCost)
{
    const testsupport::FixedShiftedStreamCosts costs (0.1, 0.01);
    constexpr double fineStart = 0.0016, fastStart = 0.0004;
    // As a chord's notes start: a fine one, then the fast ones beyond the fine streams' share.
    for (int chord = 0; chord < 40; ++chord)
    {
        QFShifterStartBudget::measure (ztxQualityFine, [] { spendCpu (fineStart); });
        for (int note = 0; note < 3; ++note)
            QFShifterStartBudget::measure (ztxQualityFast, [] { spendCpu (fastStart); });
    }

    // Half a second: the time the loop takes is nothing beside it.
    constexpr int blockSamples = 24000;
    const double startsTime = (QFShifterStartBudget::blockShare - QFShiftedStreamBudget::getHelperLoad()) * blockSamples
                              / 48000.0 * qfl::RealtimeWorkers::getInstance().getNumHelpers();
    const int fine = startsAdmittedToABlock (ztxQualityFine, blockSamples);
    const int fast = startsAdmittedToABlock (ztxQualityFast, blockSamples);
    EXPECT_LE (fine * fineStart, startsTime) << fine << " fine starts";
    EXPECT_GE (fast * fastStart, 0.8 * startsTime) << fast << " fast starts";
}

// A fine stream's work comes in lumps, a hop of its shifter at a time, and a thread's share of a
// block holds only whole lumps: at small blocks fewer, at the smallest none. The notes a block
// admits follow what the lumps fill, down to none of a quality whose lumps no share holds, and the
// large blocks that come after admit as many as before.
TEST (ShiftedStreamBudget, SmallBlocksAdmitTheStreamsWhoseLumpsTheirShareOfTheBlockHolds)
{
    if (qfl::RealtimeWorkers::getInstance().getNumWorkers() < 3)
        GTEST_SKIP() << "needs three workers";
    constexpr double rate = 48000.0, fineLump = 0.0005, fastLump = 0.00025;
    const testsupport::FixedShiftedStreamCosts costs (0.05, 0.005, fineLump, fastLump);
    const testsupport::WorkersInUse workers (3);
    const auto admittedAt = [] (int blockSamples)
    {
        const QFShifterStartBudget::Block block (blockSamples, rate);
        return admitUntilResampled();
    };
    // The share of a block that its shifted work may fill holds the lump that many times.
    const auto lumpsInAShare = [] (int blockSamples, double lump)
    { return (int) std::floor (QFShifterStartBudget::blockShare * blockSamples / rate / lump); };

    const auto large = admittedAt (4096);
    const auto atSixtyFour = admittedAt (64);
    const auto atThirtyTwo = admittedAt (32);
    const auto atSixteen = admittedAt (16);
    const auto largeAgain = admittedAt (4096);

    ASSERT_EQ (lumpsInAShare (64, fineLump), 1);
    EXPECT_GT (atSixtyFour.fine, 0);
    EXPECT_LT (atSixtyFour.fine, large.fine) << "a fine lump fills only part of the share";
    ASSERT_EQ (lumpsInAShare (32, fineLump), 0);
    ASSERT_EQ (lumpsInAShare (32, fastLump), 1);
    EXPECT_EQ (atThirtyTwo.fine, 0) << "no share holds a fine lump";
    EXPECT_GT (atThirtyTwo.fast, 0) << "the fast ones still fit";
    ASSERT_EQ (lumpsInAShare (16, fastLump), 0);
    EXPECT_EQ (atSixteen.fine + atSixteen.fast, 0) << "every note resampled";
    EXPECT_EQ (largeAgain.fine, large.fine);
    EXPECT_EQ (largeAgain.fast, large.fast);

    // Outside any block (as the earlier tests admit) the lumps do not count.
    const auto outside = admitUntilResampled();
    EXPECT_GE (outside.fine, large.fine);
    EXPECT_GT (large.fine, 0.9 * outside.fine) << "at large blocks the lumps hardly count";
}

// The lump the budget counts is what a stream's render calls take at their largest: the dear call
// in every few of a steady stream, not the mean, and not one call that the system held up.
TEST (ShiftedStreamBudget, TheLumpFollowsTheLargestCallsAndNotALoneOutlier)
{
    QFShiftedStreamBudget::resetForTests();
    constexpr double rate = 48000.0, cheap = 0.00002, dear = 0.0003, outlier = 0.005;
    constexpr int samples = 64;
    for (int call = 0; call < 20000; ++call)
        QFShiftedStreamBudget::noteRenderTime (ztxQualityFine, call % 6 == 0 ? dear : cheap, samples, rate);
    const double steady = QFShiftedStreamBudget::getLumpSeconds (ztxQualityFine);
    QFShiftedStreamBudget::noteRenderTime (ztxQualityFine, outlier, samples, rate);
    const double afterOutlier = QFShiftedStreamBudget::getLumpSeconds (ztxQualityFine);
    for (int call = 0; call < 20000; ++call)
        QFShiftedStreamBudget::noteRenderTime (ztxQualityFine, call % 6 == 0 ? dear : cheap, samples, rate);
    const double later = QFShiftedStreamBudget::getLumpSeconds (ztxQualityFine);
    QFShiftedStreamBudget::resetForTests();

    EXPECT_NEAR (steady, dear, 0.1 * dear);
    EXPECT_LT (afterOutlier, 0.5 * outlier) << "one outlier moves it only part of the way";
    EXPECT_NEAR (later, dear, 0.1 * dear) << "and is forgotten";
}
