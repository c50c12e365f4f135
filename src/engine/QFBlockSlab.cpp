#include "engine/QFBlockSlab.h"

#include "engine/QFBlockTable.h"

#include <algorithm>
#include <thread>

namespace
{
/** A claim gives up after this many busy slots in a row (all pinned is practically impossible). */
constexpr int maxClaimAttempts = 64;
/** Dropping a block gives up on a slot that stays busy this often; the block then ages out. */
constexpr int maxDropAttempts = 1000;
} // namespace

QFBlockSlab::QFBlockSlab (int initialCapacity)
    : segments (std::make_unique<std::atomic<QFBlockSlotBatch*>[]> ((size_t) maxSegments))
{
    setCapacity (initialCapacity);
}

QFBlockSlab::~QFBlockSlab()
{
    // The tables of files that outlive the cache must not point into the freed memory.
    for (int s = 0; s < numSegmentsMade; ++s)
    {
        std::unique_ptr<QFBlockSlotBatch> segment (segments[(size_t) s].load());
        for (int i = 0; i < segment->size(); ++i)
            withdraw ((*segment)[i]);
    }
}

QFBlockSlot& QFBlockSlab::slotAt (int index) const noexcept
{
    auto* segment = segments[(size_t) (index / slotsPerSegment)].load (std::memory_order_acquire);
    return (*segment)[index % slotsPerSegment];
}

//==================================================================================================
void QFBlockSlab::setCapacity (int wanted)
{
    const auto newCapacity = std::clamp (wanted, 1, maxSlots);
    const auto oldCapacity = capacity.load (std::memory_order_relaxed);

    if (newCapacity > oldCapacity)
    {
        const std::scoped_lock lock (memoryLock);
        const auto neededSegments = (newCapacity + slotsPerSegment - 1) / slotsPerSegment;
        for (int s = 0; s < neededSegments; ++s)
        {
            if (s >= numSegmentsMade)
            {
                segments[(size_t) s].store (new QFBlockSlotBatch (slotsPerSegment), std::memory_order_release);
                ++numSegmentsMade;
            }
            else if (! segments[(size_t) s].load()->hasMemory())
                segments[(size_t) s].load()->restoreMemory(); // all its slots are exclusive
        }
        memoryCommitted.store (false, std::memory_order_release);
        for (int index = oldCapacity; index < newCapacity; ++index)
            slotAt (index).releaseExclusive();
        capacity.store (newCapacity, std::memory_order_release);
        return;
    }

    // Workers stop choosing the slots beyond first; a slot that one is filling is waited for.
    capacity.store (newCapacity, std::memory_order_release);
    for (int index = newCapacity; index < oldCapacity; ++index)
    {
        auto& slot = slotAt (index);
        slot.takeExclusive();
        withdraw (slot);
    }
    const std::scoped_lock lock (memoryLock);
    for (int s = (newCapacity + slotsPerSegment - 1) / slotsPerSegment; s < numSegmentsMade; ++s)
        if (auto* segment = segments[(size_t) s].load(); segment->hasMemory())
            segment->releaseMemory();
}

bool QFBlockSlab::commitSomeMemory() noexcept
{
    if (memoryCommitted.load (std::memory_order_acquire))
        return false;

    const std::scoped_lock lock (memoryLock);
    for (int s = 0; s < maxSegments; ++s)
    {
        auto* segment = segments[(size_t) s].load (std::memory_order_acquire);
        if (segment == nullptr)
            break;
        if (segment->hasMemory() && ! segment->isCommitted())
        {
            segment->commitMemory();
            return true;
        }
    }
    memoryCommitted.store (true, std::memory_order_release);
    return false;
}

//==================================================================================================
QFBlockSlot* QFBlockSlab::claim() noexcept
{
    const auto count = capacity.load (std::memory_order_acquire);
    for (int attempt = 0; attempt < maxClaimAttempts; ++attempt)
    {
        auto& slot = slotAt ((int) (nextSlot.fetch_add (1, std::memory_order_relaxed) % (juce::uint64) count));
        if (slot.tryTakeExclusive())
        {
            withdraw (slot);
            return &slot;
        }
    }
    return nullptr;
}

void QFBlockSlab::finishClaim (QFBlockSlot& slot, bool held) noexcept
{
    if (held)
        numHeld.fetch_add (1, std::memory_order_relaxed);
    else
        slot.clearContent();
    slot.releaseExclusive();
}

void QFBlockSlab::dropBlocksOf (QFBlockTable& table)
{
    for (juce::int64 block = 0; block < table.getNumBlocks(); ++block)
        if (auto* slot = table.find (block))
            dropIfHeld (*slot, table.getFileId(), block);
}

void QFBlockSlab::dropIfHeld (QFBlockSlot& slot, juce::uint64 fileId, juce::int64 block)
{
    // The entry may point at a preloaded slot, which only needs looking at; a slot that stays
    // busy (pinned for a copy, or taken by a worker for another block) is left alone in the end.
    for (int attempt = 0; attempt < maxDropAttempts; ++attempt)
    {
        if (slot.tryTakeExclusive())
        {
            if (slot.getHolder() == QFBlockSlot::Holder::readCache && slot.holds (fileId, block))
                withdraw (slot);
            slot.releaseExclusive();
            return;
        }
        std::this_thread::yield();
    }
}

void QFBlockSlab::withdraw (QFBlockSlot& slot) noexcept
{
    if (slot.publishedIn != nullptr)
    {
        slot.publishedIn->withdraw (slot.getBlock(), slot);
        slot.publishedIn.reset();
    }
    if (slot.getHolder() != QFBlockSlot::Holder::none)
    {
        numHeld.fetch_sub (1, std::memory_order_relaxed);
        slot.clearContent();
    }
}
