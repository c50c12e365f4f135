#pragma once

#include "engine/QFBlockSlot.h"

#include <memory>

/** A number of block slots with their sample memory, made in one go so that filling a block never
    allocates. The slots start exclusive and empty. A batch of 2 MB or more reserves its sample
    memory in whole 2 MB pages where the system offers them. The memory only takes room once
    committed (or written): committing ahead of use spares the workers a page fault, and the
    system's zeroing of a fresh page, per block. */
class QFBlockSlotBatch
{
public:
    explicit QFBlockSlotBatch (int numSlots);

    int size() const noexcept { return numSlots; }
    QFBlockSlot& operator[] (int index) noexcept { return slots[(size_t) index]; }

    /** Gives the sample memory back (every slot must be exclusive and withdrawn). */
    void releaseMemory();
    /** Makes the sample memory again after releaseMemory. */
    void restoreMemory();
    bool hasMemory() const noexcept { return samples != nullptr; }

    /** Makes every page of the sample memory present, without changing what it holds, so it may run
        while slots are being filled; where the system cannot, the pages come on first write. */
    void commitMemory() noexcept;

private:
    const int numSlots;
    std::unique_ptr<QFBlockSlot[]> slots;
    struct FreeMemory
    {
        void operator() (float* memory) const noexcept;
    };

    /** What the slots' samples take, and what is reserved for them (whole large pages when used). */
    size_t getSampleBytes() const noexcept;
    size_t getMemoryBytes() const noexcept;
    bool usesLargePages() const noexcept;

    std::unique_ptr<float[], FreeMemory> samples;

    JUCE_DECLARE_NON_COPYABLE (QFBlockSlotBatch)
};
