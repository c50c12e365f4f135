#pragma once

#include "engine/QFBlockSlot.h"

#include <atomic>
#include <memory>

/** One open file's index of its blocks in memory: entry b points at the slot that holds block b
    (a preloaded or a read-cache slot), or is null. The caches publish and withdraw their slots
    here; the audio thread and the read-cache workers look blocks up without a lock.

    An entry is only a hint: a slot is trusted once it is pinned and its tag names this file and
    block. The preload cache's slots take precedence: a read-cache slot is published only into an
    empty entry. Blocks beyond maxBlocks (files of several hours) are never held. */
class QFBlockTable
{
public:
    static constexpr juce::int64 maxBlocks = juce::int64 (1) << 20;
    using Holder = QFBlockSlot::Holder;

    QFBlockTable (juce::uint64 fileId, juce::int64 lengthInSamples);

    juce::uint64 getFileId() const noexcept { return fileId; }
    /** The blocks the table can hold: those of the file, up to maxBlocks. */
    juce::int64 getNumBlocks() const noexcept { return numBlocks; }
    bool covers (juce::int64 block) const noexcept { return block >= 0 && block < numBlocks; }

    /** Makes the slot the holder of the block (the preload cache's way). */
    void publish (juce::int64 block, QFBlockSlot& slot) noexcept;
    /** Makes the slot the holder of the block only when nothing holds it; false otherwise. */
    bool publishIfEmpty (juce::int64 block, QFBlockSlot& slot) noexcept;
    /** Withdraws the slot, when the entry still points at it. */
    void withdraw (juce::int64 block, const QFBlockSlot& slot) noexcept;

    /** The slot the entry points at, not pinned: only a hint. */
    QFBlockSlot* find (juce::int64 block) const noexcept
    {
        return covers (block) ? entries[(size_t) block].load (std::memory_order_acquire) : nullptr;
    }

    /** True when a slot of the holder (any holder when none) holds the block. */
    bool holds (juce::int64 block, Holder holder = Holder::none) const noexcept;
    /** True when every block of [first, first + count) within the table is held. */
    bool holdsAll (juce::int64 first, int count) const noexcept;
    /** True when every entry of [first, first + count) within the table points at a slot. Cheaper
        than holdsAll (no slot is pinned or even looked at) and as good for deciding whether to ask
        for blocks: a slot taken for another block withdraws itself at once, before its samples
        change, and any answer can be out of date by the time it returns. */
    bool listsAll (juce::int64 first, int count) const noexcept;

    /** Copies the held samples from position on into dest from index destStart, up to the first
        block that is not held by the holder (any holder when none); returns how many it copied. */
    int copy (juce::AudioBuffer<float>& dest, int destStart, int numSamples, juce::int64 position,
              Holder holder = Holder::none) const noexcept;

private:
    /** The slot holding the block, pinned; null when none. */
    QFBlockSlot* pin (juce::int64 block, Holder holder) const noexcept;
    /** True when test holds for every block of [first, first + count) within the table. */
    template <typename Test>
    bool allWithin (juce::int64 first, int count, Test&& test) const noexcept;

    const juce::uint64 fileId;
    const juce::int64 numBlocks;
    std::unique_ptr<std::atomic<QFBlockSlot*>[]> entries;

    JUCE_DECLARE_NON_COPYABLE (QFBlockTable)
};
