#pragma once

#include "engine/PreloadedBlocks.h"
#include "engine/QFBlockSlot.h"
#include "engine/QFSoundResource.h"

#include <array>
#include <atomic>
#include <memory>

class QFBlockTable;

/** One open sample file, shared by every user of its path and by the cache requests that still
    name it. It is complete when the pool hands it out: four worker readers, the preload reader, the
    preloaded record and the block table.

    Reader i is used only by read-cache worker i and the preload reader only by the preload thread;
    the audio thread reads no file, only the blocks in memory. The block table says which blocks
    either cache holds, for copies without a lock. Reader 0 also tells the file's length, rate and
    channels, which no read changes. */
class QFSoundFile
{
public:
    QFSoundFile (std::shared_ptr<QFSoundResource> resource, juce::int64 pathKey);
    ~QFSoundFile();

    juce::int64 getLengthInSamples() const noexcept { return readers[0]->lengthInSamples; }

    /** Called once the readers are open: makes the block table for the file's length. */
    void createBlockTable();

    /** Cache threads: decodes block b through the reader into the exclusive slot and names it the
        holder's. A read that fails leaves silence; float data is made finite. */
    void readBlock (juce::AudioFormatReader& reader, juce::int64 block, QFBlockSlot& slot, int numChannels,
                    QFBlockSlot::Holder holder) const;

    /** The file's last user went: queued reads of it are dropped. */
    void forget() noexcept { forgotten.store (true, std::memory_order_relaxed); }
    bool isForgotten() const noexcept { return forgotten.load (std::memory_order_relaxed); }

    /** Unique among every file opened in this process, so a block's tag never names another file. */
    const juce::uint64 id;
    const std::shared_ptr<QFSoundResource> resource;
    const juce::int64 pathKey;
    std::array<std::unique_ptr<juce::AudioFormatReader>, QFSoundResource::numReaderIndices> readers;
    std::unique_ptr<juce::AudioFormatReader> preloadReader;
    /** The readers give floats as the file stores them (see givesStoredFloats). */
    bool mayHoldNonFiniteSamples = true;
    /** Shared with the read-cache slots that are published in it, which withdraw themselves from it
        when they are reused, even after the file has gone. */
    std::shared_ptr<QFBlockTable> blockTable;
    const std::unique_ptr<PreloadedBlocks> preloaded;

private:
    std::atomic<bool> forgotten { false };

    JUCE_DECLARE_NON_COPYABLE (QFSoundFile)
};
