#pragma once

#include "engine/QFBlockSlot.h"

#include <memory>

/** A number of block slots with their sample memory, made in one go so that filling a block never
    allocates. The slots start exclusive and empty. The sample memory is left uninitialised, so the
    pages of slots not yet filled take no memory. */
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

private:
    const int numSlots;
    std::unique_ptr<QFBlockSlot[]> slots;
    std::unique_ptr<float[]> samples;

    JUCE_DECLARE_NON_COPYABLE (QFBlockSlotBatch)
};
