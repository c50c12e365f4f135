#pragma once

#include "engine/LockedFileStream.h"
#include "engine/QFSoundResource.h"

#include <array>
#include <map>

/** A sample archive: its stored entries are read in place. Each reader index has its own open,
    buffered archive stream, so up to four read-cache workers read in parallel.

    Entries are found by the hash of their whole name (folder part included, letter case
    significant); of two entries with one name the first in the directory wins. A compressed
    entry cannot be read in place and gives an empty stream.
*/
class ArchiveSoundResource : public QFSoundResource
{
public:
    /** Where an entry's bytes lie inside the archive; {0, 0} for an entry not stored plainly. */
    struct StoredEntry
    {
        juce::int64 offset = 0;
        juce::int64 length = 0;
    };

    explicit ArchiveSoundResource (const qfl::File& archiveLocation);

    std::unique_ptr<juce::InputStream> openStream (const qfl::File& location, int readerIndex) override;

private:
    void readEntryTable();
    std::unique_ptr<juce::InputStream> openEntry (const qfl::File& location, LockedFileStream& file) const;

    qfl::File location;
    std::map<juce::int64, StoredEntry> entries;
    std::array<std::unique_ptr<LockedFileStream>, numReaderIndices> readerFiles;
};
