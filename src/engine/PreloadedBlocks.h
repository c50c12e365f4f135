#pragma once

#include "engine/QFBlockSlotBatch.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QFBlockTable;
class QFSoundFile;

/** The preloaded blocks of one open sample file: slots that the preload thread fills and publishes
    in the file's block table, where the audio thread and the read-cache workers find them without a
    lock. A new request keeps the blocks it still wants in place (they stay readable while the others
    are read), withdraws the rest and reuses their slots. Only the preload thread changes the record;
    the mutex lets other threads list it. */
class PreloadedBlocks
{
public:
    PreloadedBlocks() = default;

    /** Preload thread: the wanted blocks (repeats count once; blocks outside the file are left out)
        become the file's preloaded blocks, the new ones read in file order through the file's
        preload reader. Slots come from earlier requests, or one batch made for the rest. */
    void replace (const QFSoundFile& file, const std::vector<juce::int64>& wanted);

    /** The preloaded block indices, ascending. */
    std::vector<juce::int64> getBlocks() const;
    size_t size() const;

    /** The file is going: its slots leave the table, which may outlive it. */
    void withdrawAll (QFBlockTable& table);

private:
    using Entry = std::pair<juce::int64, QFBlockSlot*>;

    void retire (QFBlockTable& table, const Entry& entry);
    QFBlockSlot& takeSpare (size_t stillNeeded);

    std::vector<Entry> held;         // ascending by block
    std::vector<QFBlockSlot*> spare; // exclusive and empty
    std::vector<std::unique_ptr<QFBlockSlotBatch>> batches;
    mutable std::mutex lock; // guards held against the listing threads

    JUCE_DECLARE_NON_COPYABLE (PreloadedBlocks)
};
