#include "engine/QFBlockSlotBatch.h"

QFBlockSlotBatch::QFBlockSlotBatch (int count)
    : numSlots (count), slots (std::make_unique<QFBlockSlot[]> ((size_t) count))
{
    restoreMemory();
}

void QFBlockSlotBatch::releaseMemory()
{
    for (int i = 0; i < numSlots; ++i)
        slots[(size_t) i].attach (nullptr);
    samples.reset();
}

void QFBlockSlotBatch::restoreMemory()
{
    // Left uninitialised on purpose: a slot is always written whole before it is published.
    samples.reset (new float[(size_t) numSlots * QFBlockSlot::floatsPerSlot]);
    for (int i = 0; i < numSlots; ++i)
        slots[(size_t) i].attach (samples.get() + (size_t) i * QFBlockSlot::floatsPerSlot);
}
