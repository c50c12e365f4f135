/*
 * One atomic word is the whole lock: the number of pins, or exclusiveBit alone while a writer has
 * the slot. Taking either side acquires and giving it up releases, which is what lets the tag and
 * the samples be plain fields. A writer calls tryTakeExclusive, fills the samples, names them with
 * setContent and releases; a reader pins, asks holds, copies and unpins.
 */
#include "engine/QFBlockSlot.h"

#include "engine/QFSampleBlocks.h"

#include <thread>

bool QFBlockSlot::tryPin() noexcept
{
    auto current = state.load (std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop retries when other readers change the count
    // and stops once the exclusive bit shows.
    while ((current & exclusiveBit) == 0)
        if (state.compare_exchange_weak (current, current + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    return false;
}

void QFBlockSlot::unpin() noexcept
{
    state.fetch_sub (1, std::memory_order_release);
}

bool QFBlockSlot::tryTakeExclusive() noexcept
{
    juce::uint32 unpinned = 0;
    return state.compare_exchange_strong (unpinned, exclusiveBit, std::memory_order_acquire, std::memory_order_relaxed);
}

void QFBlockSlot::takeExclusive() noexcept
{
    // Readers hold a pin only for one copy, so this is short.
    for (int attempt = 0; ! tryTakeExclusive(); ++attempt)
        if (attempt > 64)
            std::this_thread::yield();
}

void QFBlockSlot::releaseExclusive() noexcept
{
    // A plain store is enough: while the bit is set, no pin and no other taker can change the
    // state.
    state.store (0, std::memory_order_release);
}

void QFBlockSlot::setContent (juce::uint64 file, juce::int64 blockIndex, int channels, Holder newHolder) noexcept
{
    fileId = file;
    block = blockIndex;
    numChannels = juce::jlimit (1, maxChannels, channels);
    holder = newHolder;
}

void QFBlockSlot::clearContent() noexcept
{
    fileId = 0;
    block = -1;
    numChannels = 0;
    holder = Holder::none;
}

void QFBlockSlot::makeFinite() noexcept
{
    QFSampleBlocks::makeFinite (samples, numChannels * QFSampleBlocks::samplesPerBlock);
}

bool QFBlockSlot::holds (juce::uint64 file, juce::int64 blockIndex) const noexcept
{
    return holder != Holder::none && fileId == file && block == blockIndex;
}

void QFBlockSlot::copyTo (juce::AudioBuffer<float>& dest, int destStart, int offset, int count) const noexcept
{
    for (int channel = 0; channel < dest.getNumChannels(); ++channel)
    {
        // A mono slot gives min (1, 0) = 0 for the second channel. A cleared slot has numChannels
        // 0 and would index channel -1, so holds must have succeeded first.
        const auto* source = samples + juce::jmin (channel, numChannels - 1) * QFSampleBlocks::samplesPerBlock;
        juce::FloatVectorOperations::copy (dest.getWritePointer (channel, destStart), source + offset, count);
    }
}
