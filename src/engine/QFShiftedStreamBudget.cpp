#include "engine/QFShiftedStreamBudget.h"

#include "core/qfl/RealtimeWorkers.h"
#include "platform/QFShifterKit.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Costs
{
    std::atomic<double> fine { QFShiftedStreamBudget::assumedFineCost };
    std::atomic<double> fast { QFShiftedStreamBudget::assumedFastCost };
    std::atomic<bool> fixed { false };

    std::atomic<double>& of (int quality) noexcept { return quality == ztxQualityFine ? fine : fast; }
};

struct Streams
{
    std::atomic<int> fine { 0 };
    std::atomic<int> fast { 0 };
    /** The sum over the groups of ceil (fine streams / helpers): the chain of fine batches. */
    std::atomic<int> chain { 0 };
};

struct Counts
{
    std::atomic<long> fine { 0 }, fast { 0 }, resampled { 0 }, late { 0 };
};

Costs costs;
Streams streams;
Counts counts;
std::atomic<int> publishedBound { -1 };
std::atomic<unsigned> measurements { 0 };
/** The kit is told the bound again after this many measurements of fine streams. */
constexpr unsigned boundFollowPeriod = 1024;
} // namespace

int QFShiftedStreamBudget::countHelpers() noexcept
{
    // The helpers are made off the audio thread, before any shifted note starts (by the sources'
    // preparation): here they are only looked at.
    return qfl::RealtimeWorkers::getInstance().getNumHelpers();
}

int QFShiftedStreamBudget::chooseQuality (const Group& group, bool offline) noexcept
{
    if (offline)
        return ztxQualityFine;
    const int helpers = countHelpers();
    if (admitsFine (group, helpers))
        return ztxQualityFine;
    return admitsFast (helpers) ? ztxQualityFast : noShifter;
}

bool QFShiftedStreamBudget::admitsFine (const Group& group, int helpers) noexcept
{
    const double fineCost = costs.fine.load (std::memory_order_relaxed);
    const bool lengthensChain = group.fineStreams.load (std::memory_order_relaxed) % helpers == 0;
    const int chain = streams.chain.load (std::memory_order_relaxed) + (lengthensChain ? 1 : 0);
    if (chain * fineCost > blockShare)
        return false;
    const double load = (streams.fine.load (std::memory_order_relaxed) + 1) * fineCost
                        + streams.fast.load (std::memory_order_relaxed) * costs.fast.load (std::memory_order_relaxed);
    return load <= helpers * coreShare;
}

bool QFShiftedStreamBudget::admitsFast (int helpers) noexcept
{
    const double load =
        streams.fine.load (std::memory_order_relaxed) * costs.fine.load (std::memory_order_relaxed)
        + (streams.fast.load (std::memory_order_relaxed) + 1) * costs.fast.load (std::memory_order_relaxed);
    return load <= helpers * coreShare;
}

void QFShiftedStreamBudget::streamStarted (Group& group, int quality) noexcept
{
    if (quality != ztxQualityFine)
    {
        streams.fast.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    streams.fine.fetch_add (1, std::memory_order_relaxed);
    if (group.fineStreams.fetch_add (1, std::memory_order_relaxed) % countHelpers() == 0)
        streams.chain.fetch_add (1, std::memory_order_relaxed);
}

void QFShiftedStreamBudget::streamEnded (Group& group, int quality) noexcept
{
    if (quality != ztxQualityFine)
    {
        streams.fast.fetch_sub (1, std::memory_order_relaxed);
        return;
    }
    streams.fine.fetch_sub (1, std::memory_order_relaxed);
    if ((group.fineStreams.fetch_sub (1, std::memory_order_relaxed) - 1) % countHelpers() == 0)
        streams.chain.fetch_sub (1, std::memory_order_relaxed);
}

void QFShiftedStreamBudget::noteRenderTime (int quality, double seconds, int numSamples, double rate) noexcept
{
    if (costs.fixed.load (std::memory_order_relaxed) || numSamples <= 0 || rate <= 0.0 || ! std::isfinite (seconds))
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

int QFShiftedStreamBudget::getFineBound() noexcept
{
    const int helpers = countHelpers();
    const double fineCost = std::max (costs.fine.load (std::memory_order_relaxed), 1.0e-6);
    const int byChain = helpers * (int) std::floor (blockShare / fineCost);
    const int byCores = (int) std::floor (helpers * coreShare / fineCost);
    return std::max (0, std::min (byChain, byCores));
}

void QFShiftedStreamBudget::publishPreparedBound() noexcept
{
    const int bound = std::min (getFineBound(), maxPreparedFine);
    if (publishedBound.exchange (bound) != bound)
        ztxSetPreparedBound (ztxQualityFine, bound);
}

void QFShiftedStreamBudget::fixCostsForTests (double fineCost, double fastCost) noexcept
{
    costs.fixed = true;
    costs.fine = fineCost;
    costs.fast = fastCost;
}

void QFShiftedStreamBudget::resetForTests() noexcept
{
    costs.fixed = false;
    costs.fine = assumedFineCost;
    costs.fast = assumedFastCost;
}
