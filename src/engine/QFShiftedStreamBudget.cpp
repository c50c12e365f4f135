#include "engine/QFShiftedStreamBudget.h"

#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFPerShifterQuality.h"
#include "engine/QFShifterStartBudget.h"
#include "platform/QFShifterKit.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Counts
{
    std::atomic<long> fine { 0 }, fast { 0 }, resampled { 0 }, late { 0 };
};

QFPerShifterQuality<std::atomic<double>> costs { QFShiftedStreamBudget::assumedFineCost,
                                                 QFShiftedStreamBudget::assumedFastCost };
/** For tests: the costs are taken as given. */
std::atomic<bool> costsFixed { false };
QFPerShifterQuality<std::atomic<int>> streams { 0, 0 };
Counts counts;
std::atomic<int> publishedBound { -1 };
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
    if (helpers == 1)
        return capacity;
    return std::min (capacity, (helpers - 1) * shareWithAHelperAway);
}

double QFShiftedStreamBudget::loadWithOneMore (int quality) noexcept
{
    const int fine = streams.fine.load (std::memory_order_relaxed) + (quality == ztxQualityFine ? 1 : 0);
    const int fast = streams.fast.load (std::memory_order_relaxed) + (quality == ztxQualityFast ? 1 : 0);
    return fine * costs.fine.load (std::memory_order_relaxed) + fast * costs.fast.load (std::memory_order_relaxed);
}

int QFShiftedStreamBudget::chooseQuality (bool offline) noexcept
{
    if (offline)
        return ztxQualityFine;
    const double capacity = getShiftedCapacity();
    const double fineLoad =
        (streams.fine.load (std::memory_order_relaxed) + 1) * costs.fine.load (std::memory_order_relaxed);
    if (fineLoad <= fineShare * capacity && loadWithOneMore (ztxQualityFine) <= capacity)
        return ztxQualityFine;
    return loadWithOneMore (ztxQualityFast) <= capacity ? ztxQualityFast : noShifter;
}

int QFShiftedStreamBudget::workersFor (bool offline) noexcept
{
    const int workers = qfl::RealtimeWorkers::getInstance().getNumWorkers();
    if (offline)
        return workers;
    // The starts admitted to the block are made in the batch too, beside the streams.
    const double load = loadWithOneMore (noShifter) + QFShifterStartBudget::getAdmittedLoad();
    const int threads = (int) std::ceil (load / sharePerHelper);
    return std::clamp (threads - 1, 0, workers);
}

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
    if (costsFixed.load (std::memory_order_relaxed) || numSamples <= 0 || rate <= 0.0 || ! std::isfinite (seconds))
        return;
    auto& cost = costs.of (quality);
    const double share = seconds * rate / numSamples;
    // A lost update between two threads only drops one measurement.
    const double previous = cost.load (std::memory_order_relaxed);
    cost.store (previous + costWeight * (share - previous), std::memory_order_relaxed);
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
    return { counts.fine.load(), counts.fast.load(), counts.resampled.load(), counts.late.load() };
}

double QFShiftedStreamBudget::getCost (int quality) noexcept
{
    return costs.of (quality).load (std::memory_order_relaxed);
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

int QFShiftedStreamBudget::getFineBound() noexcept
{
    const double fineCost = std::max (costs.fine.load (std::memory_order_relaxed), 1.0e-6);
    return std::max (0, (int) std::floor (fineShare * getShiftedCapacity() / fineCost));
}

void QFShiftedStreamBudget::publishPreparedBound() noexcept
{
    const int bound = std::min (getFineBound(), maxPreparedFine);
    if (publishedBound.exchange (bound) != bound)
        ztxSetPreparedBound (ztxQualityFine, bound);
}

unsigned QFShiftedStreamBudget::getNumFineMeasurements() noexcept
{
    return measurements.load (std::memory_order_relaxed);
}

void QFShiftedStreamBudget::fixCostsForTests (double fineCost, double fastCost) noexcept
{
    costsFixed = true;
    costs.fine = fineCost;
    costs.fast = fastCost;
}

void QFShiftedStreamBudget::resetForTests() noexcept
{
    costsFixed = false;
    costs.fine = assumedFineCost;
    costs.fast = assumedFastCost;
}
