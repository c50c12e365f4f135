/*
 * Indexes an archive once, on construction, and then serves its entries as streams over byte
 * ranges of the archive file. The index maps name hashes to ranges and does not change afterwards;
 * openStream picks the archive stream of the reader index, and openEntry looks up the range.
 */
#include "engine/ArchiveSoundResource.h"

#include "core/qfl/ZipReader.h"
#include "engine/StreamWrapper.h"

ArchiveSoundResource::ArchiveSoundResource (const qfl::File& archiveLocation) : location (archiveLocation)
{
    // Every slot is filled, even if opening fails, so openStream can dereference it unchecked.
    for (auto& file : readerFiles)
        file = std::make_unique<LockedFileStream> (archiveLocation.getFile(), readerBufferBytes);

    readEntryTable();
}

void ArchiveSoundResource::readEntryTable()
{
    // Read before any stream shares the file.
    auto& file = *readerFiles[0];
    // The index then stays empty and every lookup gives null.
    if (! file.isOpen())
        return;

    qfl::ZipReader archive (file.stream.get(), false);
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto range = archive.getStoredEntryRange (i);
        // emplace leaves an existing key alone, which is why the first of two equal names wins.
        entries.emplace (archive.getEntryName (i).hashCode64(), StoredEntry { range.offset, range.size });
    }
}

std::unique_ptr<juce::InputStream> ArchiveSoundResource::openStream (const qfl::File& sample, int readerIndex)
{
    if (readerIndex < 0 || readerIndex >= numReaderIndices)
        return nullptr;
    return openEntry (sample, *readerFiles[(size_t) readerIndex]);
}

std::unique_ptr<juce::InputStream> ArchiveSoundResource::openEntry (const qfl::File& sample,
                                                                    LockedFileStream& file) const
{
    const auto found = entries.find (getArchiveEntryName (sample).hashCode64());
    if (found == entries.end() || ! file.isOpen())
        return nullptr;
    return std::make_unique<StreamWrapper> (file, found->second.offset, found->second.length);
}
