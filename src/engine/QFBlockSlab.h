#pragma once

#include "engine/QFBlockSlotBatch.h"

#include <atomic>
#include <memory>
#include <mutex>

/** The read cache's block memory: slots in segments, made as the cache fills and never beyond its
    capacity, so an idle cache holds next to nothing. New blocks take the slots in turn, round a
    ring, so the block that was inserted longest ago is replaced first; a slot that a reader has
    pinned at that moment is passed over. A slot taken for a new block withdraws itself from the
    table of the file whose block it held.

    The capacity changes on the message thread; the workers claim slots concurrently. While they
    have nothing to read they make and commit the segment ahead of the next claim, so that reading
    seldom waits for new memory. */
class QFBlockSlab
{
public:
    /** 2 MB of samples: one large page where the system offers them. */
    static constexpr int slotsPerSegment = 512;
    /** The most slots, 4096 MB of stereo blocks. */
    static constexpr int maxSlots = 4096 * 256;

    explicit QFBlockSlab (int capacity);
    ~QFBlockSlab();

    /** Message thread: a larger capacity lets the ring grow further; a smaller one withdraws the
        blocks beyond it and gives their memory back. */
    void setCapacity (int capacity);
    int getCapacity() const noexcept { return capacity.load (std::memory_order_acquire); }

    /** Workers: the next slot of the ring, exclusive and withdrawn, for a new block, making its
        segment when the ring has not reached it yet; null when every slot is busy or no memory is
        left. */
    QFBlockSlot* claim() noexcept;
    /** Workers: a claimed slot now holds a block, or (held false) stays empty. Releases it. */
    void finishClaim (QFBlockSlot& slot, bool held) noexcept;

    /** Workers, when idle: makes and commits the segment ahead of the newest claimed slot, when
        the capacity leaves room for it; false when there is nothing left to do. */
    bool commitSomeMemory() noexcept;
    /** Whether the segment ahead is made (segments are committed as they are made). */
    bool isMemoryCommitted() const noexcept;
    /** The slots made so far (the ring's present size), at most the capacity. */
    int getNumSlotsMade() const noexcept { return available.load (std::memory_order_acquire); }

    /** Message thread: empties the slots that hold blocks of the table's file (its last user went). */
    void dropBlocksOf (QFBlockTable& table);

    /** The number of slots that hold a block. */
    size_t getNumHeld() const noexcept { return (size_t) numHeld.load (std::memory_order_relaxed); }

private:
    static constexpr int maxSegments = maxSlots / slotsPerSegment;

    QFBlockSlot& slotAt (int index) const noexcept;
    /** Under memoryLock: makes the ring reach index, within the capacity. */
    void growTo (int index);
    bool tryGrowTo (int index) noexcept;
    void noteReach (int index) noexcept;
    void noteIdleWork() noexcept;
    static int segmentsFor (int slots) noexcept { return (slots + slotsPerSegment - 1) / slotsPerSegment; }
    void withdraw (QFBlockSlot& slot) noexcept;
    void dropIfHeld (QFBlockSlot& slot, juce::uint64 fileId, juce::int64 block);

    std::unique_ptr<std::atomic<QFBlockSlotBatch*>[]> segments;
    int numSegmentsMade = 0; // under memoryLock
    std::atomic<int> capacity { 0 };
    /** Slots [0, available) are in the ring; those beyond stay exclusive. Changed under memoryLock. */
    std::atomic<int> available { 0 };
    std::atomic<juce::uint64> nextSlot { 0 };
    /** One past the highest slot ever claimed: the idle workers keep a segment made beyond it. */
    std::atomic<int> reach { 0 };
    std::atomic<juce::int64> numHeld { 0 };
    /** Held while the ring grows or shrinks and while a segment's memory is made, given back or
        committed. */
    std::mutex memoryLock;
    /** Counts the changes that give the idle workers something to do; the last count they found
        nothing left at is done. */
    std::atomic<juce::uint32> idleWorkGeneration { 1 };
    std::atomic<juce::uint32> doneGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE (QFBlockSlab)
};
