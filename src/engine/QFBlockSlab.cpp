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
    const auto oldCapacity = capacity.exchange (newCapacity, std::memory_order_acq_rel);
    if (newCapacity >= oldCapacity)
    {
        if (newCapacity > oldCapacity && available.load (std::memory_order_acquire) == oldCapacity)
            noteIdleWork(); // the full ring may grow ahead
        return;
    }

    // Workers stop choosing the slots beyond the new capacity; a slot that one is filling is
    // waited for.
    const std::scoped_lock lock (memoryLock);
    const auto made = available.load (std::memory_order_relaxed);
    for (int index = newCapacity; index < made; ++index)
    {
        auto& slot = slotAt (index);
        slot.takeExclusive();
        withdraw (slot);
    }
    available.store (std::min (made, newCapacity), std::memory_order_release);
    for (int s = segmentsFor (newCapacity); s < numSegmentsMade; ++s)
        if (auto* segment = segments[(size_t) s].load(); segment->hasMemory())
            segment->releaseMemory();
}

void QFBlockSlab::growTo (int index)
{
    const auto limit = capacity.load (std::memory_order_acquire);
    for (auto made = available.load (std::memory_order_relaxed); made <= index && made < limit;)
    {
        const auto s = made / slotsPerSegment;
        if (s == numSegmentsMade)
        {
            segments[(size_t) s].store (new QFBlockSlotBatch (slotsPerSegment), std::memory_order_release);
            ++numSegmentsMade;
        }
        else if (! segments[(size_t) s].load()->hasMemory())
            segments[(size_t) s].load()->restoreMemory(); // all its slots are exclusive
        // In one go: cheaper than a fault for each block's page as the slots are first written.
        segments[(size_t) s].load()->commitMemory();

        const auto end = std::min ((s + 1) * slotsPerSegment, limit);
        for (; made < end; ++made)
            slotAt (made).releaseExclusive();
        available.store (made, std::memory_order_release);
        noteIdleWork();
    }
}

bool QFBlockSlab::tryGrowTo (int index) noexcept
{
    try
    {
        const std::scoped_lock lock (memoryLock);
        growTo (index);
    }
    catch (const std::bad_alloc&)
    {
        // The block stays uncached; the voice that wants it misses it.
    }
    return index < available.load (std::memory_order_acquire);
}

bool QFBlockSlab::commitSomeMemory() noexcept
{
    const auto seen = idleWorkGeneration.load (std::memory_order_acquire);
    if (doneGeneration.load (std::memory_order_acquire) == seen)
        return false;

    try
    {
        const std::scoped_lock lock (memoryLock);
        const auto made = available.load (std::memory_order_relaxed);
        if (made < capacity.load (std::memory_order_acquire) && reach.load() + slotsPerSegment > made)
        {
            growTo (made); // one segment more
            return true;
        }
    }
    catch (const std::bad_alloc&)
    {
        // No memory to grow into: the cache stays as large as it is until blocks are claimed.
    }
    // Work noted since the look began keeps the generations apart, so it is not lost. Two workers
    // can end their looks out of order: an older generation never replaces a newer one.
    for (auto done = doneGeneration.load (std::memory_order_relaxed); (juce::int32) (seen - done) > 0;)
        if (doneGeneration.compare_exchange_weak (done, seen, std::memory_order_release, std::memory_order_relaxed))
            break;
    return false;
}

bool QFBlockSlab::isMemoryCommitted() const noexcept
{
    return doneGeneration.load (std::memory_order_acquire) == idleWorkGeneration.load (std::memory_order_acquire);
}

void QFBlockSlab::noteIdleWork() noexcept
{
    idleWorkGeneration.fetch_add (1, std::memory_order_acq_rel);
}

//==================================================================================================
void QFBlockSlab::noteReach (int index) noexcept
{
    for (auto seen = reach.load (std::memory_order_relaxed); index >= seen;)
        if (reach.compare_exchange_weak (seen, index + 1, std::memory_order_relaxed))
            return;
}

QFBlockSlot* QFBlockSlab::claim() noexcept
{
    for (int attempt = 0; attempt < maxClaimAttempts; ++attempt)
    {
        const auto count = capacity.load (std::memory_order_acquire);
        const auto index = (int) (nextSlot.fetch_add (1, std::memory_order_relaxed) % (juce::uint64) count);
        const auto made = available.load (std::memory_order_acquire);
        if (index >= made && ! tryGrowTo (index))
            continue;
        noteReach (index);
        if (made < count && index + slotsPerSegment >= made)
            noteIdleWork(); // the ring nears its end

        auto& slot = slotAt (index);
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
