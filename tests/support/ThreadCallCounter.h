#pragma once

#include <cstddef>
#include <functional>

namespace testsupport
{
/** Counts the heap allocations (malloc and its kin, and so operator new), the mutex locks, the
    waits (sleeps and yields of the processor) and the file reads the calling thread makes while a
    Scope lives, by standing in for the C library's functions in the test program (and so for
    those of the plug-in modules it loads). Under a sanitizer, which stands in for them itself, nothing is counted and
    isAvailable is false. */
class ThreadCallCounter
{
public:
    struct Counts
    {
        int allocations = 0;
        int locks = 0;
        int waits = 0;
        int fileReads = 0;
        /** The bytes of the largest single allocation: what a declared size made a reader ask for. */
        size_t largestAllocation = 0;
        /** The locks among them of the watched mutexes (see watchLocksTakenBy). */
        int watchedLocks = 0;

        Counts& operator+= (const Counts& other) noexcept;
    };

    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();
        /** What the calling thread did since the scope began. */
        Counts get() const noexcept;
    };

    /** Runs work on a thread of its own and from then on watches the mutexes it locked there (up
        to maxWatchedMutexes in all, the first ones locked), so that a Scope tells the locks of
        those apart. Returns how many mutexes are watched. */
    static int watchLocksTakenBy (const std::function<void()>& work);
    static constexpr int maxWatchedMutexes = 16;

    static bool isAvailable() noexcept;
    ThreadCallCounter() = delete;
};
} // namespace testsupport
