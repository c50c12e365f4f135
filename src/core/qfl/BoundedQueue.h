#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <memory>

namespace qfl
{

/** A fixed-size queue that any number of threads may push to and pop from without a lock and
    without allocating: the audio thread hands work to background threads through it. Each cell
    carries a sequence number that says whether it waits for a push or a pop (after D. Vyukov's
    bounded queue). A full queue refuses the push and leaves the item with the caller.

    The capacity is rounded up to a power of two. */
template <typename Item>
class BoundedQueue
{
public:
    explicit BoundedQueue (size_t minimumCapacity) : mask (roundUpToPowerOfTwo (minimumCapacity) - 1)
    {
        cells = std::make_unique<Cell[]> (mask + 1);
        for (size_t i = 0; i <= mask; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Moves the item in; false (the item untouched) when the queue is full. */
    bool push (Item& item) noexcept
    {
        auto position = pushPosition.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto lag = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;
            if (lag == 0)
            {
                if (pushPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.item = std::move (item);
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
                return false;
            else
                position = pushPosition.load (std::memory_order_relaxed);
        }
    }

    /** Moves the oldest item out into item; false when the queue is empty. */
    bool pop (Item& item) noexcept
    {
        auto position = popPosition.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto lag = (std::ptrdiff_t) sequence - (std::ptrdiff_t) (position + 1);
            if (lag == 0)
            {
                if (popPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    item = std::move (cell.item);
                    cell.sequence.store (position + mask + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lag < 0)
                return false;
            else
                position = popPosition.load (std::memory_order_relaxed);
        }
    }

    size_t getCapacity() const noexcept { return mask + 1; }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        Item item {};
    };

    static size_t roundUpToPowerOfTwo (size_t n) noexcept
    {
        size_t power = 1;
        while (power < n)
            power <<= 1;
        return power;
    }

    const size_t mask;
    std::unique_ptr<Cell[]> cells;
    // Apart, so that pushing and popping threads do not share a cache line.
    alignas (64) std::atomic<size_t> pushPosition { 0 };
    alignas (64) std::atomic<size_t> popPosition { 0 };

    JUCE_DECLARE_NON_COPYABLE (BoundedQueue)
};

} // namespace qfl
