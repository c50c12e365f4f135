#pragma once

#include "engine/PreloadedBlocks.h"
#include "engine/QFBlockSlot.h"
#include "engine/QFSoundResource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>

class QFBlockTable;

/** One open sample file, shared by every user of its path and by the cache requests that still
    name it. When the pool hands it out it has reader 0, the preload reader, the preloaded record and
    the block table; the other worker readers open on their worker's first read, since most
    instances run a single worker and every reader costs a decoder and its buffers.

    Reader i is used only by read-cache worker i and the preload reader only by the preload thread;
    the audio thread reads no file, only the blocks in memory. The block table says which blocks
    either cache holds, for copies without a lock. Reader 0 also tells the file's length, rate and
    channels, which no read changes. */
class QFSoundFile
{
public:
    /** formats must outlive the read cache's workers, which open readers through it. */
    QFSoundFile (std::shared_ptr<QFSoundResource> resource, const qfl::File& location, juce::int64 pathKey,
                 juce::AudioFormatManager& formats);
    ~QFSoundFile();

    /** A new reader of the sample through the resource's stream for readerIndex; null when the
        sample no longer opens. */
    std::unique_ptr<juce::AudioFormatReader> openReader (int readerIndex) const;

    /** Read-cache worker workerIndex only: its reader, opened here on its first call; null when the
        sample no longer opens. */
    juce::AudioFormatReader* getWorkerReader (int workerIndex);

    juce::int64 getLengthInSamples() const noexcept { return readers[0]->lengthInSamples; }
    double getSampleRate() const noexcept { return readers[0]->sampleRate; }
    int getNumChannels() const noexcept { return (int) readers[0]->numChannels; }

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
    const qfl::File location;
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
    juce::AudioFormatManager& formatManager;
    std::atomic<bool> forgotten { false };

    JUCE_DECLARE_NON_COPYABLE (QFSoundFile)
};
