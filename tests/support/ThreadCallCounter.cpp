/*
 * Defines the C library's allocation, lock, sleep, yield and read functions in the test program,
 * so that calls to them pass through here, are tallied and then go on to the real ones. The
 * tallies are thread-local and change only while a Scope has switched counting on for that thread.
 * The list of watched mutexes is the one piece shared between threads: watchLocksTakenBy fills it,
 * and noteLock looks each counted lock up in it.
 */
#include "support/ThreadCallCounter.h"

#include "support/AllocationCounter.h"
#include "support/SanitizerSlowdown.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(PLINKMOOR_TEST_ADDRESS_SANITIZER)         \
    || defined(PLINKMOOR_TEST_THREAD_SANITIZER)
#define PLINKMOOR_COUNTS_CALLS 0
#else
#define PLINKMOOR_COUNTS_CALLS 1
#endif

namespace
{
// Being thread-local, these need neither locks nor atomics, which matters inside malloc and the
// mutex lock. Their constant initial values need no set-up code on a thread's first use.
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local int locks = 0;
thread_local int waits = 0;
thread_local int fileReads = 0;
thread_local size_t largestAllocation = 0;
thread_local int watchedLocks = 0;

// The mutexes watched, shared by every thread; appended to only, by watchLocksTakenBy.
std::array<std::atomic<const void*>, testsupport::ThreadCallCounter::maxWatchedMutexes> watched {};
std::atomic<int> numWatched { 0 };
// The thread of watchLocksTakenBy's work notes each mutex it locks here.
thread_local bool learning = false;

#if PLINKMOOR_COUNTS_CALLS
bool isWatched (const void* mutex) noexcept
{
    // Pairs with the release store in watch: whoever sees a count of 3 also sees the three
    // pointers in slots 0 to 2, so the slots themselves can be read relaxed.
    const int count = numWatched.load (std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (watched[(size_t) i].load (std::memory_order_relaxed) == mutex)
            return true;
    return false;
}

void watch (const void* mutex) noexcept
{
    const int count = numWatched.load (std::memory_order_relaxed);
    // A mutex locked again keeps its one slot, and once the list is full further mutexes are
    // ignored.
    if (count == testsupport::ThreadCallCounter::maxWatchedMutexes || isWatched (mutex))
        return;
    watched[(size_t) count].store (mutex, std::memory_order_relaxed);
    // The count is raised only after the slot is filled; the other way round, a counting thread
    // could read an empty slot.
    numWatched.store (count + 1, std::memory_order_release);
}

// Counting comes before learning, so a thread doing both does not count a mutex as watched on the
// very lock that adds it.
void noteLock (const void* mutex) noexcept
{
    if (counting)
    {
        ++locks;
        if (isWatched (mutex))
            ++watchedLocks;
    }
    if (learning)
        watch (mutex);
}
#endif

#if PLINKMOOR_COUNTS_CALLS
void noteAllocation (size_t bytes) noexcept
{
    if (counting)
    {
        ++allocations;
        // Keeps the maximum, not the sum: allocations of 100, 4000 and 50 bytes leave 4000 here
        // and 3 in allocations.
        largestAllocation = std::max (largestAllocation, bytes);
    }
    // This separate counter is told of every allocation, with or without a Scope.
    testsupport::AllocationCounter::noteAllocation();
}
#endif
} // namespace

namespace testsupport
{
ThreadCallCounter::Scope::Scope() noexcept
{
    // Scopes on one thread must not overlap: a second one clears the tallies of the first, and its
    // end stops counting for both.
    allocations = 0;
    locks = 0;
    waits = 0;
    fileReads = 0;
    largestAllocation = 0;
    watchedLocks = 0;
    counting = true;
}

ThreadCallCounter::Scope::~Scope()
{
    counting = false;
}

ThreadCallCounter::Counts ThreadCallCounter::Scope::get() const noexcept
{
    // The values follow the order in which Counts declares its fields; a new or moved field must
    // be matched here.
    return { allocations, locks, waits, fileReads, largestAllocation, watchedLocks };
}

ThreadCallCounter::Counts& ThreadCallCounter::Counts::operator+= (const Counts& other) noexcept
{
    allocations += other.allocations;
    locks += other.locks;
    waits += other.waits;
    fileReads += other.fileReads;
    // Sums would mislead here: 3 allocations of at most 64 bytes plus 2 of at most 4096 make 5
    // allocations, the largest 4096.
    largestAllocation = std::max (largestAllocation, other.largestAllocation);
    watchedLocks += other.watchedLocks;
    return *this;
}

// The join keeps the reference to work valid and the list complete before the count is read. The
// list is never emptied, so the result covers earlier calls too.
int ThreadCallCounter::watchLocksTakenBy (const std::function<void()>& work)
{
    // Learning is a test's set-up, one thread at a time; the counting threads only read the list.
    std::thread (
        [&work]
        {
            learning = true;
            work();
            learning = false;
        })
        .join();
    return numWatched.load();
}

bool ThreadCallCounter::isAvailable() noexcept
{
    return PLINKMOOR_COUNTS_CALLS != 0;
}
} // namespace testsupport

#if PLINKMOOR_COUNTS_CALLS
extern "C"
{
    // glibc's own entry points, called directly: looking the allocators up with dlsym could itself
    // allocate and come back into malloc. The memory is glibc's, so free needs no replacement.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    int __nanosleep (const struct timespec*, struct timespec*);
    int __sched_yield() noexcept;
    ssize_t __read (int, void*, size_t);
    ssize_t __pread64 (int, void*, size_t, off_t);

    void* malloc (size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        // The whole new size is noted, not the growth: going from 1000 to 1200 bytes counts as one
        // allocation of 1200.
        noteAllocation (size);
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** pointer, size_t alignment, size_t size)
    {
        noteAllocation (size);
        // The alignment must be a multiple of the pointer size and a power of two. With 8-byte
        // pointers 24 passes the first test but fails the second, as 24 & 23 is 16. A refused
        // request has already been counted.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        *pointer = __libc_memalign (alignment, size);
        return *pointer != nullptr || size == 0 ? 0 : ENOMEM;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // Looked up once, before any count: the lookup itself may lock.
        using Lock = int (*) (pthread_mutex_t*);
        static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        // Noted before the lock is taken, so the attempt counts even if it then blocks or fails.
        noteLock (mutex);
        return next (mutex);
    }

    int nanosleep (const struct timespec* duration, struct timespec* remaining)
    {
        // Counts calls, not time: a sleep resumed after a signal counts again.
        if (counting)
            ++waits;
        return __nanosleep (duration, remaining);
    }

    int clock_nanosleep (clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining)
    {
        using Sleep = int (*) (clockid_t, int, const struct timespec*, struct timespec*);
        static const auto next = reinterpret_cast<Sleep> (dlsym (RTLD_NEXT, "clock_nanosleep"));
        if (counting)
            ++waits;
        return next (clock, flags, duration, remaining);
    }

    int sched_yield() noexcept
    {
        if (counting)
            ++waits;
        return __sched_yield();
    }

    ssize_t read (int file, void* buffer, size_t size)
    {
        // Any descriptor counts, a pipe as much as a file, and so does a read that returns nothing
        // or fails.
        if (counting)
            ++fileReads;
        return __read (file, buffer, size);
    }

    ssize_t pread (int file, void* buffer, size_t size, off_t offset)
    {
        if (counting)
            ++fileReads;
        return __pread64 (file, buffer, size, offset);
    }

    ssize_t pread64 (int file, void* buffer, size_t size, off_t offset)
    {
        if (counting)
            ++fileReads;
        return __pread64 (file, buffer, size, offset);
    }
}
#endif
