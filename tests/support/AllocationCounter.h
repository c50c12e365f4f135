#pragma once

namespace testsupport
{
/** Counts the heap allocations (malloc, calloc, realloc, and so operator new and the framework's
    heap blocks) made on threads marked real-time by qfl::RealtimeThread while one lives.

    The test binary's own malloc family (see ThreadCallCounter) reports here; builds with
    AddressSanitizer or ThreadSanitizer keep the sanitizer's, and count nothing there. */
class AllocationCounter
{
public:
    static bool isAvailable() noexcept;
    /** Called by the test binary's allocation functions, on every thread. */
    static void noteAllocation() noexcept;

    AllocationCounter() noexcept;
    ~AllocationCounter();

    /** Allocations on real-time threads since this counter was made. */
    int getCount() const noexcept;

    /** Lets the pointer escape where the optimiser cannot follow, so that a test's allocation is
        made as written: a compiler may leave out an allocation whose memory nothing observes. */
    static void keep (const void* pointer) noexcept { asm volatile("" : : "r"(pointer) : "memory"); }

private:
    int countAtStart;
};
} // namespace testsupport
