/*
 * The slots live as long as the batch, while the sample memory under them can be released and made
 * again. The batch's size alone decides where that memory comes from, the large page arena or
 * aligned_alloc, and FreeMemory frees both. Each change of memory also re-attaches every slot.
 */
#include "engine/QFBlockSlotBatch.h"

#include "core/QFLargePageArena.h"

#include <cstdlib>
#include <new>

#if JUCE_LINUX
#include <sys/mman.h>
#endif

namespace
{
constexpr size_t cacheLineBytes = 64;
} // namespace

void QFBlockSlotBatch::FreeMemory::operator() (float* memory) const noexcept
{
    std::free (memory);
}

QFBlockSlotBatch::QFBlockSlotBatch (int count)
    : numSlots (count), slots (std::make_unique<QFBlockSlot[]> ((size_t) count))
{
    restoreMemory();
}

size_t QFBlockSlotBatch::getSampleBytes() const noexcept
{
    // For 512 slots: 512 x 1024 floats x 4 bytes = 2097152 bytes.
    return (size_t) numSlots * QFBlockSlot::floatsPerSlot * sizeof (float);
}

size_t QFBlockSlotBatch::getMemoryBytes() const noexcept
{
    const auto bytes = getSampleBytes();
    return usesLargePages() ? QFLargePageArena::wholeLargePages (bytes) : bytes;
}

bool QFBlockSlotBatch::usesLargePages() const noexcept
{
    // A small batch (a file's preloaded blocks) would waste most of a large page.
    return getSampleBytes() >= QFLargePageArena::largePageBytes;
}

void QFBlockSlotBatch::releaseMemory()
{
    // Detached before the memory goes, so no slot is left pointing into freed samples.
    for (int i = 0; i < numSlots; ++i)
        slots[(size_t) i].attach (nullptr);
    samples.reset();
}

void QFBlockSlotBatch::restoreMemory()
{
    // Left uninitialised on purpose: a slot is always written whole before it is published.
    auto* memory = static_cast<float*> (usesLargePages() ? QFLargePageArena::allocateLargePages (getMemoryBytes())
                                                         : std::aligned_alloc (cacheLineBytes, getMemoryBytes()));
    // Thrown before any member changes: a batch that had released its memory still reports none,
    // and restoring can be tried again.
    if (memory == nullptr)
        throw std::bad_alloc();
    samples.reset (memory);
    // Slot 3 starts at float 3 x 1024 = 3072. Attaching sets only the pointer, so the slots stay
    // exclusive until someone releases them.
    for (int i = 0; i < numSlots; ++i)
        slots[(size_t) i].attach (samples.get() + (size_t) i * QFBlockSlot::floatsPerSlot);
}

void QFBlockSlotBatch::commitMemory() noexcept
{
#if JUCE_LINUX && defined(MADV_POPULATE_WRITE)
    if (samples != nullptr)
        ::madvise (samples.get(), getMemoryBytes(), MADV_POPULATE_WRITE);
#endif
}
