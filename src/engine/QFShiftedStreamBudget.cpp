/*
 * Estimates what the running pitch-shifted streams cost and decides from it whether a new note
 * gets the fine shifter, the fast one or none. Render times reported through noteRenderTime update
 * a mean cost and a peak call length (the lump) per quality; these, the stream counts and the
 * block length give the load that chooseQuality and workersFor compare with the helpers' capacity.
 * Choosing reserves nothing: a stream weighs on later choices only from streamStarted until
 * streamEnded. The state is shared by all callers, and its counts and costs are mostly read with
 * relaxed atomics, so a decision may rest on slightly old values.
 */
#include "engine/QFShiftedStreamBudget.h"

#include "core/qfl/DecayingPeak.h"
#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFPerShifterQuality.h"
#include "engine/QFShifterStartBudget.h"
#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
struct Counts
{
    std::atomic<long> fine { 0 }, fast { 0 }, resampled { 0 }, late { 0 };
};

// Mean cost per stream as a share of real time: 0.1 means a tenth of a second of work for each
// second of sound.
QFPerShifterQuality<std::atomic<double>> costs { QFShiftedStreamBudget::assumedFineCost,
                                                 QFShiftedStreamBudget::assumedFastCost };
QFPerShifterQuality<qfl::DecayingPeak> lumps { QFShiftedStreamBudget::assumedFineLumpSeconds,
                                               QFShiftedStreamBudget::assumedFastLumpSeconds };
/** When each quality's lump was last measured, in the steady clock's ticks. */
QFPerShifterQuality<std::atomic<std::chrono::steady_clock::rep>> lumpMeasuredAt { 0, 0 };

std::chrono::steady_clock::rep ticksNow() noexcept
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

/** A stream of quality has measured the lump lately. */
bool isLumpRecent (int quality, std::chrono::steady_clock::rep now) noexcept
{
    const auto forgotten = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
        std::chrono::duration<double> (QFShiftedStreamBudget::lumpForgottenSeconds));
    return now - lumpMeasuredAt.of (quality).load (std::memory_order_relaxed) < forgotten.count();
}

double assumedLumpOf (int quality) noexcept
{
    return quality == ztxQualityFine ? QFShiftedStreamBudget::assumedFineLumpSeconds
                                     : QFShiftedStreamBudget::assumedFastLumpSeconds;
}
/** For tests: the costs are taken as given. */
std::atomic<bool> costsFixed { false };
QFPerShifterQuality<std::atomic<int>> streams { 0, 0 };
Counts counts;
// getFineBound and getFastBound never go below 0, so -1 lets the first bound through to the kit.
QFPerShifterQuality<std::atomic<int>> publishedBounds { -1, -1 };
std::atomic<unsigned> measurements { 0 };
/** The kit is told the bound again after this many measurements of fine streams. */
constexpr unsigned boundFollowPeriod = 1024;
} // namespace

double QFShiftedStreamBudget::getShiftedCapacity() noexcept
{
    // The helpers are made off the audio thread, before any shifted note starts (by the sources'
    // preparation): here they are only looked at.
    const int helpers = qfl::RealtimeWorkers::getInstance().getNumHelpers();
    const double capacity = helpers * shiftedShare;
    // A single helper has no other to fall back on: the limit below would be zero and no note
    // could be shifted.
    if (helpers == 1)
        return capacity;
    return std::min (capacity, (helpers - 1) * shareWithAHelperAway);
}

// The part of a block's room that whole lumps can use, as a lump cannot be split over two blocks.
// With 8 ms of room, 3 ms lumps fit twice and fill 6 / 8 = 0.75; a 9 ms lump does not fit at all
// and gives 0. Unknown lengths give 1, which limits nothing.
double QFShiftedStreamBudget::lumpFill (double lumpSeconds, double blockSeconds) noexcept
{
    if (blockSeconds <= 0.0 || lumpSeconds <= 0.0)
        return 1.0;
    const double room = QFShifterStartBudget::blockShare * blockSeconds;
    return std::floor (room / lumpSeconds) * lumpSeconds / room;
}

double QFShiftedStreamBudget::lumpOf (int quality) noexcept
{
    // Fixed costs skip the age check because fixCostsForTests sets the lumps without a measuring
    // time.
    if (costsFixed.load (std::memory_order_relaxed) || isLumpRecent (quality, ticksNow()))
        return lumps.of (quality).get();
    return assumedLumpOf (quality);
}

double QFShiftedStreamBudget::effectiveCost (int quality) noexcept
{
    const double fill = lumpFill (lumpOf (quality), QFShifterStartBudget::getBlockSeconds());
    const double cost = costs.of (quality).load (std::memory_order_relaxed);
    // Streams that started where their lumps fit count at their mean.
    return fill > 0.0 ? cost / fill : cost;
}

// The load if one stream of this quality were added. Passing noShifter adds to neither count and
// so gives the present load.
double QFShiftedStreamBudget::loadWithOneMore (int quality) noexcept
{
    const int fine = streams.fine.load (std::memory_order_relaxed) + (quality == ztxQualityFine ? 1 : 0);
    const int fast = streams.fast.load (std::memory_order_relaxed) + (quality == ztxQualityFast ? 1 : 0);
    return fine * effectiveCost (ztxQualityFine) + fast * effectiveCost (ztxQualityFast);
}

// Tries fine first, then fast, and gives noShifter when neither fits. With a capacity of 1.0, a
// load of 0.9 and effective costs of 0.25 and 0.05, fine would reach 1.15 and is refused, while
// fast reaches 0.95 and is taken. Offline rendering has no deadline, so it skips the tests.
int QFShiftedStreamBudget::chooseQuality (bool offline) noexcept
{
    if (offline)
        return ztxQualityFine;
    const double capacity = getShiftedCapacity();
    const double block = QFShifterStartBudget::getBlockSeconds();
    const auto lumpsFit = [block] (int quality) { return lumpFill (lumpOf (quality), block) > 0.0; };
    // Fine streams have a limit of their own besides the total, so this load leaves the fast ones
    // out.
    const double fineLoad = (streams.fine.load (std::memory_order_relaxed) + 1) * effectiveCost (ztxQualityFine);
    if (lumpsFit (ztxQualityFine) && fineLoad <= fineShare * capacity && loadWithOneMore (ztxQualityFine) <= capacity)
        return ztxQualityFine;
    return lumpsFit (ztxQualityFast) && loadWithOneMore (ztxQualityFast) <= capacity ? ztxQualityFast : noShifter;
}

int QFShiftedStreamBudget::workersFor (bool offline) noexcept
{
    const int workers = qfl::RealtimeWorkers::getInstance().getNumWorkers();
    if (offline)
        return workers;
    // The starts admitted to the block are made in the batch too, beside the streams.
    const double load = loadWithOneMore (noShifter) + QFShifterStartBudget::getAdmittedLoad();
    // One thread is taken off the count, so a load within a single share asks for no worker. If
    // sharePerHelper were 0.5, a load of 1.3 would need 3 threads and so 2 workers; no load gives
    // -1, which the clamp raises to 0.
    const int threads = (int) std::ceil (load / sharePerHelper);
    return std::clamp (threads - 1, 0, workers);
}

// Each call needs one streamEnded with the same quality, or the load stays wrong for every later
// choice.
void QFShiftedStreamBudget::streamStarted (int quality) noexcept
{
    streams.of (quality).fetch_add (1, std::memory_order_relaxed);
}

void QFShiftedStreamBudget::streamEnded (int quality) noexcept
{
    streams.of (quality).fetch_sub (1, std::memory_order_relaxed);
}

void QFShiftedStreamBudget::noteRenderTime (int quality, double seconds, int numSamples, double rate) noexcept
{
    // A value that is not finite would stay in the running mean for good, since each new mean is
    // built on the last.
    if (costsFixed.load (std::memory_order_relaxed) || numSamples <= 0 || rate <= 0.0 || ! std::isfinite (seconds))
        return;
    auto& cost = costs.of (quality);
    // Time spent over time rendered: 0.4 ms for 128 samples at 48000 Hz is 0.0004 * 48000 / 128 =
    // 0.15.
    const double share = seconds * rate / numSamples;
    // A lost update between two threads only drops one measurement.
    const double previous = cost.load (std::memory_order_relaxed);
    cost.store (previous + costWeight * (share - previous), std::memory_order_relaxed);
    // A lump forgotten starts again from what it was taken to be.
    auto& lump = lumps.of (quality);
    // The age is checked before the new time is stored; the other way round, a forgotten lump
    // would always look recent.
    const auto now = ticksNow();
    if (! isLumpRecent (quality, now))
        lump.set (assumedLumpOf (quality));
    lump.add (seconds);
    lumpMeasuredAt.of (quality).store (now, std::memory_order_relaxed);
    // fetch_add returns the count before this one, so the first fine measurement publishes at once
    // and then every 1024th after it.
    if (quality == ztxQualityFine && measurements.fetch_add (1, std::memory_order_relaxed) % boundFollowPeriod == 0)
        publishPreparedBound();
}

void QFShiftedStreamBudget::noteStart (Outcome outcome) noexcept
{
    auto& count = outcome == Outcome::fine ? counts.fine : outcome == Outcome::fast ? counts.fast : counts.resampled;
    count.fetch_add (1, std::memory_order_relaxed);
}

void QFShiftedStreamBudget::noteLateStart() noexcept
{
    counts.late.fetch_add (1, std::memory_order_relaxed);
}

QFShiftedStreamBudget::NoteCounts QFShiftedStreamBudget::getNoteCounts() noexcept
{
    // The four counts are loaded one after another, so notes starting meanwhile may show in some
    // of them and not in others.
    return { counts.fine.load(), counts.fast.load(), counts.resampled.load(), counts.late.load() };
}

double QFShiftedStreamBudget::getCost (int quality) noexcept
{
    return costs.of (quality).load (std::memory_order_relaxed);
}

double QFShiftedStreamBudget::getLumpSeconds (int quality) noexcept
{
    return lumpOf (quality);
}

int QFShiftedStreamBudget::getFineStreams() noexcept
{
    return streams.fine.load (std::memory_order_relaxed);
}

int QFShiftedStreamBudget::getFastStreams() noexcept
{
    return streams.fast.load (std::memory_order_relaxed);
}

double QFShiftedStreamBudget::getHelperLoad() noexcept
{
    return loadWithOneMore (noShifter) / qfl::RealtimeWorkers::getInstance().getNumHelpers();
}

// How many fine streams the capacity holds in all, running ones included. It divides by the mean
// cost without the lump correction, so it can be higher than what chooseQuality admits. The floor
// on the cost prevents a division by zero.
int QFShiftedStreamBudget::getFineBound() noexcept
{
    const double fineCost = std::max (costs.fine.load (std::memory_order_relaxed), 1.0e-6);
    return std::max (0, (int) std::floor (fineShare * getShiftedCapacity() / fineCost));
}

int QFShiftedStreamBudget::getFastBound() noexcept
{
    const double fastCost = std::max (costs.fast.load (std::memory_order_relaxed), 1.0e-6);
    // With a capacity of 2 and a cost of 0.03 this gives 66; the cap keeps a tiny cost from
    // producing a huge count.
    return std::max (0, (int) std::min (1.0e6, std::floor (getShiftedCapacity() / fastCost)));
}

void QFShiftedStreamBudget::publishPreparedBound() noexcept
{
    // The fast ones are cheap: the kit keeps its usual count at least.
    const int bounds[] { std::min (getFineBound(), maxPreparedFine),
                         std::clamp (getFastBound(), QFShifterKitPool::defaultFastBound,
                                     QFShifterKitPool::fastCapacity) };
    for (const int quality : { ztxQualityFine, ztxQualityFast })
    {
        const int bound = bounds[quality == ztxQualityFine ? 0 : 1];
        // The exchange stores the bound and tells whether it changed in one step, so threads
        // arriving with the same new bound call the kit once.
        if (publishedBounds.of (quality).exchange (bound) != bound)
            ztxSetPreparedBound (quality, bound);
    }
}

unsigned QFShiftedStreamBudget::getNumFineMeasurements() noexcept
{
    return measurements.load (std::memory_order_relaxed);
}

void QFShiftedStreamBudget::fixCostsForTests (double fineCost, double fastCost, double fineLumpSeconds,
                                              double fastLumpSeconds) noexcept
{
    // The flag goes up first, so that later measurements return before they can overwrite the
    // values set here.
    costsFixed = true;
    costs.fine = fineCost;
    costs.fast = fastCost;
    lumps.fine.set (fineLumpSeconds);
    lumps.fast.set (fastLumpSeconds);
}

// Restores the assumed costs and lumps only: stream counts, note counts and published bounds stay,
// so streams still running must be ended as usual.
void QFShiftedStreamBudget::resetForTests() noexcept
{
    costsFixed = false;
    costs.fine = assumedFineCost;
    costs.fast = assumedFastCost;
    lumps.fine.set (assumedLumpOf (ztxQualityFine));
    lumps.fast.set (assumedLumpOf (ztxQualityFast));
    lumpMeasuredAt.fine = 0;
    lumpMeasuredAt.fast = 0;
}
