#pragma once

#include <atomic>

namespace qfl
{

/** The largest of a series of values lately, for a figure measured on many threads at once (the
    cost of the largest pieces of work that come in lumps): a value above the peak lifts it a share
    of the way, so that the lumps that keep coming hold it at their size while a lone outlier moves
    it only a little, and with every other value the peak sinks by a share of itself, so that it
    follows lumps that have grown smaller within some thousands of values. Lock-free: a lost update
    between two threads drops one value. */
class DecayingPeak
{
public:
    static constexpr double defaultRise = 0.25;
    static constexpr double defaultDecay = 1.0 / 4096.0;

    explicit DecayingPeak (double initial, double risePerValue = defaultRise,
                           double decayPerValue = defaultDecay) noexcept
        : peak (initial), rise (risePerValue), decay (decayPerValue)
    {
    }

    void add (double value) noexcept
    {
        const double last = peak.load (std::memory_order_relaxed);
        peak.store (value > last ? last + rise * (value - last) : last * (1.0 - decay), std::memory_order_relaxed);
    }

    double get() const noexcept { return peak.load (std::memory_order_relaxed); }
    void set (double value) noexcept { peak.store (value, std::memory_order_relaxed); }

private:
    std::atomic<double> peak;
    const double rise, decay;
};

} // namespace qfl
