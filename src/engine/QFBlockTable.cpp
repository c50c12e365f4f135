/*
 * Lookups that must be certain go through pin, which turns an entry's hint into a slot that cannot
 * change; holds and copy build on it, while listsAll reads the entries alone. Publishing and
 * withdrawing are single atomic operations on one entry. The table does not own the slots, so a
 * slot has to be withdrawn before its memory is freed.
 */
#include "engine/QFBlockTable.h"

#include <algorithm>

// The entries are sized from numBlocks, which therefore has to stay declared before them. They all
// start null.
QFBlockTable::QFBlockTable (juce::uint64 file, juce::int64 lengthInSamples)
    : fileId (file),
      numBlocks (std::clamp<juce::int64> (QFSampleBlocks::countFor (lengthInSamples), 0, maxBlocks)),
      entries (std::make_unique<std::atomic<QFBlockSlot*>[]> ((size_t) numBlocks))
{
}

// Replaces whatever the entry pointed at. The displaced slot's own withdraw later finds another
// pointer there and leaves the entry alone.
void QFBlockTable::publish (juce::int64 block, QFBlockSlot& slot) noexcept
{
    if (covers (block))
        entries[(size_t) block].store (&slot, std::memory_order_release);
}

bool QFBlockTable::publishIfEmpty (juce::int64 block, QFBlockSlot& slot) noexcept
{
    QFBlockSlot* empty = nullptr;
    // False also for a block outside the table, so a caller cannot tell that from an entry already
    // taken.
    return covers (block)
           && entries[(size_t) block].compare_exchange_strong (empty, &slot, std::memory_order_release,
                                                               std::memory_order_relaxed);
}

void QFBlockTable::withdraw (juce::int64 block, const QFBlockSlot& slot) noexcept
{
    if (! covers (block))
        return;
    auto* expected = const_cast<QFBlockSlot*> (&slot);
    entries[(size_t) block].compare_exchange_strong (expected, nullptr, std::memory_order_relaxed);
}

QFBlockSlot* QFBlockTable::pin (juce::int64 block, Holder holder) const noexcept
{
    if (! covers (block))
        return nullptr;
    auto* slot = entries[(size_t) block].load (std::memory_order_acquire);
    if (slot == nullptr || ! slot->tryPin())
        return nullptr;
    // The tag may be read only now that the pin keeps writers out; checked before pinning, it
    // could change in between.
    if (slot->holds (fileId, block) && (holder == Holder::none || slot->getHolder() == holder))
        return slot;
    slot->unpin(); // reused for another block since it was published here
    return nullptr;
}

bool QFBlockTable::holds (juce::int64 block, Holder holder) const noexcept
{
    auto* slot = pin (block, holder);
    if (slot == nullptr)
        return false;
    // The pin ends here, so the answer may be out of date once the caller has it.
    slot->unpin();
    return true;
}

template <typename Test>
bool QFBlockTable::allWithin (juce::int64 first, int count, Test&& test) const noexcept
{
    // With 10 blocks, first 8 and count 5, end is min (13, 10) = 10 and only blocks 8 and 9 are
    // tested. A range wholly outside the table tests nothing and gives true.
    const auto end = std::min (first + count, numBlocks);
    for (auto block = std::max<juce::int64> (first, 0); block < end; ++block)
        if (! test (block))
            return false;
    return true;
}

bool QFBlockTable::holdsAll (juce::int64 first, int count) const noexcept
{
    return allWithin (first, count, [this] (juce::int64 block) { return holds (block); });
}

bool QFBlockTable::listsAll (juce::int64 first, int count) const noexcept
{
    // Relaxed is enough because the pointer is only compared with null, not followed.
    return allWithin (first, count,
                      [this] (juce::int64 block)
                      { return entries[(size_t) block].load (std::memory_order_relaxed) != nullptr; });
}

int QFBlockTable::copy (juce::AudioBuffer<float>& dest, int destStart, int numSamples, juce::int64 position,
                        Holder holder) const noexcept
{
    int got = 0;
    while (got < numSamples)
    {
        const auto p = position + got;
        const auto block = QFSampleBlocks::blockOf (p);
        auto* slot = pin (block, holder);
        // A slot that a writer has at this moment ends the copy just as a missing block does; the
        // samples copied so far still count.
        if (slot == nullptr)
            break;

        const auto blockStart = QFSampleBlocks::firstSampleOf (block);
        // Position 1000 with 100 samples wanted: block 1 ends at 1024, so 24 are copied from
        // offset 488, then 76 from the start of block 2. Each block is pinned for its own copy
        // only.
        const auto count = (int) (std::min (blockStart + QFSampleBlocks::samplesPerBlock, position + numSamples) - p);
        slot->copyTo (dest, destStart + got, (int) (p - blockStart), count);
        slot->unpin();
        got += count;
    }
    return got;
}
