#pragma once

#include "engine/QFSampleBlocks.h"

#include <atomic>
#include <memory>

class QFBlockTable;

/** One sample block held in memory by the preload cache or the read cache: up to two channels of
    512 samples, and the tag that names the file and block it holds.

    The audio thread copies from a slot without a lock: it pins the slot, checks the tag, copies and
    unpins. A writer (a cache thread that fills, replaces or drops the block) first takes the slot
    exclusively, which succeeds only while nobody has it pinned; an exclusive slot cannot be pinned.
    So a pinned slot never changes, and a reader that finds another tag simply has a miss. The tag
    and the samples are written only while exclusive and read only while pinned or exclusive. */
class QFBlockSlot
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int floatsPerSlot = maxChannels * QFSampleBlocks::samplesPerBlock;

    /** Who filled the slot. */
    enum class Holder : juce::uint8
    {
        none,
        preload,
        readCache
    };

    /** Starts exclusive and empty, over maxChannels x 512 floats of sample memory (not owned). */
    void attach (float* memory) noexcept { samples = memory; }

    /** Audio thread and workers: false when a writer has the slot. */
    bool tryPin() noexcept;
    void unpin() noexcept;

    /** False while the slot is pinned or another writer has it. */
    bool tryTakeExclusive() noexcept;
    /** Waits (spinning, then yielding) for the readers to unpin; never called on the audio thread. */
    void takeExclusive() noexcept;
    void releaseExclusive() noexcept;

    // While exclusive:
    /** Names what the slot now holds; its samples must be written already. */
    void setContent (juce::uint64 fileId, juce::int64 block, int numChannels, Holder holder) noexcept;
    void clearContent() noexcept;
    float* getChannel (int channel) noexcept { return samples + channel * QFSampleBlocks::samplesPerBlock; }
    /** Replaces non-finite samples by 0 and limits the rest (float recordings may hold anything). */
    void makeFinite() noexcept;

    // While pinned or exclusive:
    bool holds (juce::uint64 fileId, juce::int64 block) const noexcept;
    Holder getHolder() const noexcept { return holder; }
    juce::int64 getBlock() const noexcept { return block; }
    int getNumChannels() const noexcept { return numChannels; }
    /** Copies count samples from offset on into dest from destStart; a channel of dest beyond the
        slot's channels gets the slot's last one. */
    void copyTo (juce::AudioBuffer<float>& dest, int destStart, int offset, int count) const noexcept;

    /** The table that publishes a read-cache slot, kept so that the slot can withdraw itself when
        it is reused. Touched only while exclusive. */
    std::shared_ptr<QFBlockTable> publishedIn;

private:
    static constexpr juce::uint32 exclusiveBit = 0x80000000u;

    std::atomic<juce::uint32> state { exclusiveBit }; // pin count, or exclusiveBit
    Holder holder = Holder::none;
    int numChannels = 0;
    juce::uint64 fileId = 0;
    juce::int64 block = -1;
    float* samples = nullptr;
};
