/*
 * Keeps one process-wide tally of allocations on real-time threads, raised only while at least one
 * counter lives; each counter notes the tally when it is made and reports the difference, so
 * overlapping counters never reset one another.
 */
#include "support/AllocationCounter.h"

#include "core/qfl/RealtimeThread.h"
#include "support/ThreadCallCounter.h"

#include <atomic>
#include <cstddef>

namespace
{
std::atomic<int> realtimeAllocations { 0 };
std::atomic<int> liveCounters { 0 };

// Apart and never inlined, so that a debugger can stop where a real-time thread allocates.
[[gnu::noinline]] void realtimeAllocationSeen() noexcept
{
    realtimeAllocations.fetch_add (1, std::memory_order_relaxed);
}

} // namespace

namespace testsupport
{
bool AllocationCounter::isAvailable() noexcept
{
    return ThreadCallCounter::isAvailable();
}

void AllocationCounter::noteAllocation() noexcept
{
    // The live check comes first, so an allocation while no counter lives skips the question about
    // the thread.
    if (liveCounters.load (std::memory_order_relaxed) > 0 && qfl::RealtimeThread::isCurrent())
        realtimeAllocationSeen();
}

AllocationCounter::AllocationCounter() noexcept : countAtStart (realtimeAllocations.load())
{
    liveCounters.fetch_add (1);
}

AllocationCounter::~AllocationCounter()
{
    liveCounters.fetch_sub (1);
}

int AllocationCounter::getCount() const noexcept
{
    return realtimeAllocations.load() - countAtStart;
}
} // namespace testsupport
