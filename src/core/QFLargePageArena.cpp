#include "core/QFLargePageArena.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QF_ARENA_POISON(memory, bytes) ASAN_POISON_MEMORY_REGION (memory, bytes)
#define QF_ARENA_UNPOISON(memory, bytes) ASAN_UNPOISON_MEMORY_REGION (memory, bytes)
#else
#define QF_ARENA_POISON(memory, bytes) ((void) (memory), (void) (bytes))
#define QF_ARENA_UNPOISON(memory, bytes) ((void) (memory), (void) (bytes))
#endif

namespace
{
size_t roundedSize (size_t bytes) noexcept
{
    const auto atLeastOne = bytes == 0 ? 1 : bytes;
    return (atLeastOne + QFLargePageArena::alignment - 1) / QFLargePageArena::alignment * QFLargePageArena::alignment;
}

/** The regions, the unused end of the newest one, and the freed blocks by size. */
class Arena
{
public:
    Arena() = default;

    ~Arena()
    {
        for (auto* region : regions)
            std::free (region);
    }

    void* allocate (size_t bytes)
    {
        const auto size = roundedSize (bytes);
        const std::lock_guard<std::mutex> guard (lock);
        void* memory = takeFreed (size);
        if (memory == nullptr)
            memory = size > QFLargePageArena::regionBytes ? newRegion (size) : carve (size);
        bytesInUse += size;
        QF_ARENA_UNPOISON (memory, size);
        return memory;
    }

    void deallocate (void* memory, size_t bytes) noexcept
    {
        if (memory == nullptr)
            return;
        const auto size = roundedSize (bytes);
        QF_ARENA_POISON (memory, size);
        const std::lock_guard<std::mutex> guard (lock);
        bytesInUse -= size;
        try
        {
            freed[size].push_back (memory);
        }
        catch (const std::bad_alloc&)
        {
            // Kept out of use rather than lost to a failure: the block is simply not reused.
        }
    }

    size_t getBytesInUse() noexcept
    {
        const std::lock_guard<std::mutex> guard (lock);
        return bytesInUse;
    }

private:
    void* takeFreed (size_t size)
    {
        const auto found = freed.find (size);
        if (found == freed.end() || found->second.empty())
            return nullptr;
        auto* memory = found->second.back();
        found->second.pop_back();
        return memory;
    }

    void* newRegion (size_t bytes)
    {
        regions.reserve (regions.size() + 1); // so that recording the region cannot fail and lose it
        auto* memory = QFLargePageArena::allocateLargePages (bytes);
        QF_ARENA_POISON (memory, QFLargePageArena::wholeLargePages (bytes));
        regions.push_back (memory);
        return memory;
    }

    void* carve (size_t size)
    {
        if ((size_t) (regionEnd - next) < size)
        {
            next = static_cast<char*> (newRegion (QFLargePageArena::regionBytes));
            regionEnd = next + QFLargePageArena::regionBytes;
        }
        auto* memory = next;
        next += size;
        return memory;
    }

    std::mutex lock;
    std::vector<void*> regions;
    char* next = nullptr;
    char* regionEnd = nullptr;
    std::map<size_t, std::vector<void*>> freed;
    size_t bytesInUse = 0;
};

/** The arena is made at its first use. Objects in it can outlive statics destroyed before the end
    of the program, so it stays while any block is in use; when the program ends or the library is
    unloaded with none in use, it goes, regions and all. */
std::atomic<Arena*> theArena { nullptr };

Arena& getArena()
{
    if (auto* arena = theArena.load (std::memory_order_acquire))
        return *arena;
    auto made = std::make_unique<Arena>();
    Arena* expected = nullptr;
    if (theArena.compare_exchange_strong (expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected;
}

/** Made when the library loads, before any block can be handed out, so destroyed after every
    static that may hold one. */
struct ArenaRelease
{
    ~ArenaRelease()
    {
        auto* arena = theArena.load();
        if (arena != nullptr && arena->getBytesInUse() == 0)
            delete theArena.exchange (nullptr);
    }
} arenaRelease;
} // namespace

void* QFLargePageArena::allocate (size_t bytes)
{
    return getArena().allocate (bytes);
}

void QFLargePageArena::deallocate (void* memory, size_t bytes) noexcept
{
    getArena().deallocate (memory, bytes);
}

size_t QFLargePageArena::getBytesInUse() noexcept
{
    return getArena().getBytesInUse();
}

size_t QFLargePageArena::wholeLargePages (size_t bytes) noexcept
{
    return (bytes + largePageBytes - 1) / largePageBytes * largePageBytes;
}

void* QFLargePageArena::allocateLargePages (size_t bytes)
{
    const auto size = wholeLargePages (bytes);
    auto* memory = std::aligned_alloc (largePageBytes, size);
    if (memory == nullptr)
        throw std::bad_alloc();
#if defined(__linux__)
    ::madvise (memory, size, MADV_HUGEPAGE); // a hint; ignored where there are none
#endif
    return memory;
}
