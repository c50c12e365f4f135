/*
 * Keeps a per-thread account of the block being rendered and weighs each new real-time start
 * against it. A Block scope sets the thread's begin time, length and admitted sum; startsInBlock
 * then reads them and raises the sum, so the scope must be alive on the same thread first. The
 * expected costs are process-wide atomics instead, which noteStartCost updates from whichever
 * thread ran a start.
 */
#include "engine/QFShifterStartBudget.h"

#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFPerShifterQuality.h"
#include "engine/QFShiftedStreamBudget.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace
{
using Clock = std::chrono::steady_clock;

/** The calling thread's block: when it began and how long it is (0 outside a block). */
thread_local Clock::time_point blockBegan {};
thread_local double blockSeconds = 0.0;
/** The expected CPU seconds of the starts admitted to the calling thread's block. */
thread_local double admittedSeconds = 0.0;

QFPerShifterQuality<std::atomic<double>> expectedStarts { QFShifterStartBudget::assumedFineStartSeconds,
                                                          QFShifterStartBudget::assumedFastStartSeconds };
std::atomic<bool> blocksFull { false };

double secondsTakenInBlock() noexcept
{
    return std::chrono::duration<double> (Clock::now() - blockBegan).count();
}
} // namespace

QFShifterStartBudget::Block::Block (int numSamples, double sampleRate) noexcept
    : outerBegan (blockBegan),
      outerSeconds (blockSeconds),
      outerAdmitted (admittedSeconds),
      deadline (Clock::now()
                + std::chrono::duration_cast<Clock::duration> (
                    std::chrono::duration<double> (sampleRate > 0.0 ? blockShare * numSamples / sampleRate : 0.0)))
{
    // The outer block's values are already saved by the initializers, which run before this body
    // overwrites them.
    blockBegan = Clock::now();
    blockSeconds = sampleRate > 0.0 ? numSamples / sampleRate : 0.0;
    admittedSeconds = 0.0;
}

QFShifterStartBudget::Block::~Block()
{
    // Starts admitted in the inner block drop out here; the outer block goes on with its own sum.
    blockBegan = outerBegan;
    blockSeconds = outerSeconds;
    admittedSeconds = outerAdmitted;
}

double QFShifterStartBudget::getBlockSeconds() noexcept
{
    return blockSeconds;
}

double QFShifterStartBudget::getAdmittedLoad() noexcept
{
    return blockSeconds > 0.0 ? admittedSeconds / blockSeconds : 0.0;
}

bool QFShifterStartBudget::startsInBlock (bool offline, int quality) noexcept
{
    if (offline)
        return true;
    if (blocksFull.load (std::memory_order_relaxed))
        return false;
    const double next = admittedSeconds + getExpectedStartSeconds (quality);
    // The starts are made side by side with the notes' chunks, by the render helpers.
    const int helpers = qfl::RealtimeWorkers::getInstance().getNumHelpers();
    const double startShare = std::max (0.0, blockShare - QFShiftedStreamBudget::getHelperLoad());
    // At 128 samples and 48 kHz a block lasts 2.67 ms; with a helper load of 0.2, starts may fill
    // 0.4 of it, 1.07 ms. One 2 ms start over two helpers counts 1 ms and fits early in the block,
    // a second makes 2 ms and is refused. Outside a block the limit is 0, so this refuses too.
    if (secondsTakenInBlock() + next / helpers > startShare * blockSeconds)
        return false;
    // Raised only on admission, so after a refused fine start a cheaper one may still fit.
    admittedSeconds = next;
    return true;
}

void QFShifterStartBudget::setBlocksFullForTests (bool full) noexcept
{
    blocksFull.store (full, std::memory_order_relaxed);
}

double QFShifterStartBudget::getExpectedStartSeconds (int quality) noexcept
{
    return expectedStarts.of (quality).load (std::memory_order_relaxed);
}

double QFShifterStartBudget::threadCpuSeconds() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

void QFShifterStartBudget::noteStartCost (int quality, double seconds) noexcept
{
    auto& estimate = expectedStarts.of (quality);
    auto expected = estimate.load (std::memory_order_relaxed);
    // A failed exchange reloads expected, so the step is worked out again from the other thread's
    // result and neither measurement is lost. From 2 ms, a 4 ms start moves the estimate to 2.25
    // ms.
    while (! estimate.compare_exchange_weak (expected, expected + costWeight * (seconds - expected),
                                             std::memory_order_relaxed))
    {
    }
}
