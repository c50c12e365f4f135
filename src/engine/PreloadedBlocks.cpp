/*
 * Replaces one set of preloaded blocks with another while other threads may be using the table.
 * The request is sorted and matched against the blocks held; unwanted slots are withdrawn and
 * emptied into the spare list, then the missing blocks are read into spares and published. The new
 * list is swapped in under the mutex at the end, so listing threads see the old set until then.
 */
#include "engine/PreloadedBlocks.h"

#include "engine/QFBlockTable.h"
#include "engine/QFSoundFile.h"

#include <algorithm>

void PreloadedBlocks::replace (const QFSoundFile& file, const std::vector<juce::int64>& wanted)
{
    auto& table = *file.blockTable;
    std::vector<Entry> next;
    next.reserve (wanted.size());
    for (const auto block : wanted)
        if (table.covers (block))
            next.emplace_back (block, nullptr);
    std::sort (next.begin(), next.end());
    next.erase (std::unique (next.begin(), next.end()), next.end());

    const auto find = [] (std::vector<Entry>& entries, juce::int64 block)
    {
        const auto at = std::lower_bound (entries.begin(), entries.end(), Entry { block, nullptr });
        return at != entries.end() && at->first == block ? at : entries.end();
    };

    // Retiring comes before reading, so that the freed slots can take the new blocks. With 2, 3, 4
    // held and 3, 4, 5 wanted, 3 and 4 keep their slots and 5 gets the one that 2 had.
    for (const auto& entry : held)
        if (const auto kept = find (next, entry.first); kept != next.end())
            kept->second = entry.second;
        else
            retire (table, entry);

    auto stillNeeded = (size_t) std::count_if (next.begin(), next.end(), [] (auto& e) { return e.second == nullptr; });
    auto& reader = *file.preloadReader;
    const auto channels = juce::jlimit (1, QFBlockSlot::maxChannels, (int) reader.numChannels);
    for (auto& entry : next)
    {
        if (entry.second != nullptr)
            continue;
        // The count passed still includes this block, so a batch made here covers it and those
        // after it.
        auto& slot = takeSpare (stillNeeded--);
        file.readBlock (reader, entry.first, slot, channels, QFBlockSlot::Holder::preload);
        // Publishing follows the read, so that a block found in the table is already filled.
        slot.releaseExclusive();
        table.publish (entry.first, slot);
        entry.second = &slot;
    }

    const std::lock_guard<std::mutex> hold (lock);
    held.swap (next);
}

void PreloadedBlocks::retire (QFBlockTable& table, const Entry& entry)
{
    auto& slot = *entry.second;
    // Withdrawn before clearing, so that new lookups no longer reach the slot.
    table.withdraw (entry.first, slot);
    slot.takeExclusive(); // waits for a copy that pinned it just before
    slot.clearContent();
    spare.push_back (&slot);
}

QFBlockSlot& PreloadedBlocks::takeSpare (size_t stillNeeded)
{
    if (spare.empty())
    {
        // One batch for every block still to come, rather than one allocation per block.
        auto& batch = *batches.emplace_back (std::make_unique<QFBlockSlotBatch> ((int) stillNeeded));
        spare.reserve (spare.size() + stillNeeded);
        for (int i = 0; i < batch.size(); ++i)
            spare.push_back (&batch[i]);
    }
    auto* slot = spare.back();
    spare.pop_back();
    return *slot;
}

std::vector<juce::int64> PreloadedBlocks::getBlocks() const
{
    const std::lock_guard<std::mutex> hold (lock);
    std::vector<juce::int64> blocks;
    blocks.reserve (held.size());
    for (const auto& entry : held)
        blocks.push_back (entry.first);
    return blocks;
}

size_t PreloadedBlocks::size() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return held.size();
}

void PreloadedBlocks::withdrawAll (QFBlockTable& table)
{
    for (const auto& entry : held)
        table.withdraw (entry.first, *entry.second);
}
