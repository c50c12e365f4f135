#include "engine/QFShifterStartBudget.h"

#include <atomic>
#include <ctime>

namespace
{
using Clock = std::chrono::steady_clock;

/** The calling thread's block: when it began and how long it is (0 outside a block). */
thread_local Clock::time_point blockBegan {};
thread_local double blockSeconds = 0.0;

std::atomic<double> expectedStartSeconds { QFShifterStartBudget::assumedStartSeconds };

double secondsTakenInBlock() noexcept
{
    return std::chrono::duration<double> (Clock::now() - blockBegan).count();
}
} // namespace

QFShifterStartBudget::Block::Block (int numSamples, double sampleRate) noexcept
    : outerBegan (blockBegan), outerSeconds (blockSeconds)
{
    blockBegan = Clock::now();
    blockSeconds = sampleRate > 0.0 ? numSamples / sampleRate : 0.0;
}

QFShifterStartBudget::Block::~Block()
{
    blockBegan = outerBegan;
    blockSeconds = outerSeconds;
}

bool QFShifterStartBudget::startsInBlock (bool offline) noexcept
{
    return offline || secondsTakenInBlock() + getExpectedStartSeconds() <= blockShare * blockSeconds;
}

bool QFShifterStartBudget::hasTimeForStarts() noexcept
{
    return secondsTakenInBlock() < blockShare * blockSeconds;
}

double QFShifterStartBudget::getExpectedStartSeconds() noexcept
{
    return expectedStartSeconds.load (std::memory_order_relaxed);
}

double QFShifterStartBudget::threadCpuSeconds() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

void QFShifterStartBudget::noteStartCost (double seconds) noexcept
{
    auto expected = expectedStartSeconds.load (std::memory_order_relaxed);
    while (! expectedStartSeconds.compare_exchange_weak (expected, expected + costWeight * (seconds - expected),
                                                         std::memory_order_relaxed))
    {
    }
}
