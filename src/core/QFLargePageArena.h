#pragma once

#include <cstddef>

/** Memory for the objects that the audio thread visits one after another in every block (the
    voices and what each voice owns), taken from a few regions that the system is asked to back
    with large pages.

    A block touches many small objects spread over the heap, and between blocks the processor
    forgets where they lie (other threads and programs run in between): with ordinary pages every
    object's page then costs a walk of the page tables, which the processor cannot overlap the way
    it overlaps cache misses, and under virtualisation each walk is many reads. On large pages the
    objects of many voices share one translation.

    Allocation takes a lock and may ask the system for memory, so it belongs on the message thread
    or a loading thread, never the audio thread. Freed memory is kept for later objects of the same
    size; the regions themselves stay with the process. Where large pages are missing the memory is
    still ordinary memory, aligned to a cache line. */
class QFLargePageArena
{
public:
    static constexpr size_t largePageBytes = 2u << 20;
    /** The arena takes memory from the system a large page at a time. */
    static constexpr size_t regionBytes = largePageBytes;
    static constexpr size_t alignment = 64;

    /** Throws std::bad_alloc when the system has no memory. */
    static void* allocate (size_t bytes);
    static void deallocate (void* memory, size_t bytes) noexcept;

    /** Bytes handed out and not yet freed, for tests. */
    static size_t getBytesInUse() noexcept;

    /** bytes rounded up to whole large pages. */
    static size_t wholeLargePages (size_t bytes) noexcept;
    /** Memory of wholeLargePages (bytes), aligned to a large page, that the system is asked to back
        with large pages (a hint, ignored where there are none); uninitialised, freed with std::free.
        Throws std::bad_alloc when the system has no memory. */
    static void* allocateLargePages (size_t bytes);
};
