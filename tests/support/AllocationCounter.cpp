#include "support/AllocationCounter.h"

#include "core/qfl/RealtimeThread.h"
#include "support/SanitizerSlowdown.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(PLINKMOOR_TEST_ADDRESS_SANITIZER)         \
    || defined(PLINKMOOR_TEST_THREAD_SANITIZER)
#define PLINKMOOR_TEST_COUNTS_ALLOCATIONS 0
#else
#define PLINKMOOR_TEST_COUNTS_ALLOCATIONS 1
#endif

namespace
{
std::atomic<int> realtimeAllocations { 0 };
std::atomic<int> liveCounters { 0 };

// Apart and never inlined, so that a debugger can stop where a real-time thread allocates.
[[gnu::noinline]] void realtimeAllocationSeen() noexcept
{
    realtimeAllocations.fetch_add (1, std::memory_order_relaxed);
}

void countAllocation() noexcept
{
    if (liveCounters.load (std::memory_order_relaxed) > 0 && qfl::RealtimeThread::isCurrent())
        realtimeAllocationSeen();
}
} // namespace

#if PLINKMOOR_TEST_COUNTS_ALLOCATIONS
// The C library's own entry points, which its malloc family forwards to.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* block, size_t size)
{
    countAllocation();
    return __libc_realloc (block, size);
}

extern "C" void free (void* block)
{
    __libc_free (block);
}
#endif

namespace testsupport
{
bool AllocationCounter::isAvailable() noexcept
{
    return PLINKMOOR_TEST_COUNTS_ALLOCATIONS != 0;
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
