#pragma once

#include "engine/QFBlockSlotBatch.h"

#include <atomic>
#include <memory>
#include <mutex>

/** The read cache's block memory: slots made in segments when the capacity is set, so that the
    workers never allocate while reading. New blocks take the slots in turn, round a ring, so the
    block that was inserted longest ago is replaced first; a slot that a reader has pinned at that
    moment is passed over. A slot taken for a new block withdraws itself from the table of the file
    whose block it held.

    The capacity changes on the message thread; the workers claim slots concurrently, and commit the
    memory of new segments while they have nothing to read. */
class QFBlockSlab
{
public:
    /** 2 MB of samples: one large page where the system offers them. */
    static constexpr int slotsPerSegment = 512;
    /** The most slots, 4096 MB of stereo blocks. */
    static constexpr int maxSlots = 4096 * 256;

    explicit QFBlockSlab (int capacity);
    ~QFBlockSlab();

    /** Message thread: a larger capacity makes the slots it needs; a smaller one withdraws the
        blocks beyond it and gives their memory back. */
    void setCapacity (int capacity);
    int getCapacity() const noexcept { return capacity.load (std::memory_order_acquire); }

    /** Workers: the next slot of the ring, exclusive and withdrawn, for a new block; null when
        every slot is busy. */
    QFBlockSlot* claim() noexcept;
    /** Workers: a claimed slot now holds a block, or (held false) stays empty. Releases it. */
    void finishClaim (QFBlockSlot& slot, bool held) noexcept;

    /** Workers, when idle: commits the memory of one segment that is not yet committed; false when
        every segment is. */
    bool commitSomeMemory() noexcept;
    bool isMemoryCommitted() const noexcept { return memoryCommitted.load (std::memory_order_acquire); }

    /** Message thread: empties the slots that hold blocks of the table's file (its last user went). */
    void dropBlocksOf (QFBlockTable& table);

    /** The number of slots that hold a block. */
    size_t getNumHeld() const noexcept { return (size_t) numHeld.load (std::memory_order_relaxed); }

private:
    static constexpr int maxSegments = maxSlots / slotsPerSegment;

    QFBlockSlot& slotAt (int index) const noexcept;
    void withdraw (QFBlockSlot& slot) noexcept;
    void dropIfHeld (QFBlockSlot& slot, juce::uint64 fileId, juce::int64 block);
    void retireSegment (QFBlockSlotBatch& segment);
    void reviveSegment (QFBlockSlotBatch& segment);

    std::unique_ptr<std::atomic<QFBlockSlotBatch*>[]> segments;
    int numSegmentsMade = 0; // message thread only
    std::atomic<int> capacity { 0 };
    std::atomic<juce::uint64> nextSlot { 0 };
    std::atomic<juce::int64> numHeld { 0 };
    /** Held while a segment's memory is made, given back or committed. */
    std::mutex memoryLock;
    std::atomic<bool> memoryCommitted { false };

    JUCE_DECLARE_NON_COPYABLE (QFBlockSlab)
};
