/*
 * Tells from a location's path text alone whether a sample is a file of its own or an entry inside
 * an archive, and opens it accordingly. The archive extension anywhere in the path marks an entry,
 * and the last backslash parts the archive from the entry name. openSoundStream opens the bytes at
 * once, while createSoundResource only picks the kind of resource, which is given the container
 * rather than the entry. A failed open ends as a null stream.
 */
#include "engine/QFSoundResource.h"

#include "core/QFDocumentTypes.h"
#include "core/qfl/RegularFile.h"
#include "core/qfl/ZipReader.h"
#include "engine/ArchiveSoundResource.h"
#include "engine/FileSoundResource.h"

namespace
{
constexpr juce::juce_wchar entrySeparator = '\\';

std::unique_ptr<juce::FileInputStream> openFile (const juce::File& file)
{
    if (! qfl::isRegularFile (file)) // see LockedFileStream
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    return stream->openedOk() ? std::move (stream) : nullptr;
}

/** The stored entry named by an archive location, read in place; null when it is not there. */
std::unique_ptr<juce::InputStream> openArchiveEntry (const qfl::File& location)
{
    const auto archiveFile = getContainerLocation (location).getFile();
    auto directoryStream = openFile (archiveFile);
    if (directoryStream == nullptr)
        return nullptr;

    qfl::ZipReader archive (directoryStream.release(), true);
    const auto entryName = getArchiveEntryName (location).replaceCharacter (entrySeparator, '/');
    const auto index = archive.getIndexOfFileName (entryName);
    if (index < 0)
        return nullptr;

    // An entry with no stored range has no bytes that can be read in place. The data needs a
    // second stream on the same file, because the reader owns the first one and takes it along
    // when this function returns.
    const auto range = archive.getStoredEntryRange (index);
    auto dataStream = range.isEmpty() ? nullptr : openFile (archiveFile);
    if (dataStream == nullptr)
        return nullptr;
    return std::make_unique<juce::SubregionStream> (dataStream.release(), range.offset, range.size, true);
}
} // namespace

bool isArchiveEntry (const qfl::File& location)
{
    return location.getFullPathName().contains (QFDocumentTypes::sampleArchiveExtension);
}

juce::String getArchiveEntryName (const qfl::File& location)
{
    return location.getFullPathName().fromLastOccurrenceOf (juce::String::charToString (entrySeparator), false, false);
}

juce::int64 getPathKey (const qfl::File& location)
{
    return location.getFullPathName().hashCode64();
}

qfl::File getContainerLocation (const qfl::File& location)
{
    if (! isArchiveEntry (location))
        return location;

    const auto& path = location.getFullPathName();
    const auto lastSeparator = path.lastIndexOfChar (entrySeparator);
    if (lastSeparator < 0)
        return location;
    // With the only backslash in front, as in "\a.pmsample", the part before it would be an empty
    // path, so the separator itself becomes the container.
    if (lastSeparator == 0)
        return qfl::File (juce::String::charToString (entrySeparator));
    return qfl::File (path.substring (0, lastSeparator));
}

std::shared_ptr<QFSoundResource> createSoundResource (const qfl::File& location)
{
    if (isArchiveEntry (location))
        return std::make_shared<ArchiveSoundResource> (getContainerLocation (location));
    return std::make_shared<FileSoundResource> (location);
}

std::unique_ptr<juce::InputStream> openSoundStream (const qfl::File& location)
{
    if (isArchiveEntry (location))
        return openArchiveEntry (location);
    return openFile (location.getFile());
}
