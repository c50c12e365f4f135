#pragma once

#include "core/qfl/ZipInputStream.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace qfl
{

/** Reads a zip archive from any seekable stream: lists and finds entries, streams and extracts
    them, and tells where the bytes of a stored (uncompressed) entry lie so that they can be read
    in place. Entry names use forward slashes.

    A reader is used by one thread at a time; it moves its source's position, so nothing else may
    read the source while the reader or one of its entry streams works.
*/
class ZipReader
{
public:
    /** Where the bytes of a stored entry lie inside the archive; {0, 0} when they cannot be read
        in place (a compressed entry, or a record that cannot be read). */
    struct StoredEntryRange
    {
        juce::int64 offset = 0;
        juce::int64 size = 0;

        bool isEmpty() const noexcept { return offset == 0 && size == 0; }
        bool operator== (const StoredEntryRange& other) const noexcept
        {
            return offset == other.offset && size == other.size;
        }
    };

    ZipReader (juce::InputStream* source, bool ownsSource);
    ~ZipReader();

    /** Reads the archive's central directory; on failure the reader holds no archive and answers
        every query as for an empty one. The constructor calls it. */
    void open();

    int getNumEntries() const;

    /** The entry's stored name with backslashes turned into slashes; empty for a bad index. */
    juce::String getEntryName (int index) const;

    /** The entry's modification time in milliseconds since 1970, read as local time; 0 when
        unknown. */
    juce::int64 getEntryTime (int index) const;

    /** The entry's uncompressed size as the archive declares it; -1 for a bad index or when the
        archive does not say. */
    juce::int64 getEntrySize (int index) const;

    /** The first entry whose name matches ignoring ASCII letter case, backslashes read as
        slashes; -1 when there is none. */
    int getIndexOfFileName (const juce::String& name) const;

    /** A stream of the entry's bytes, owned by the caller; null for a bad index, a folder entry or
        an entry the zip library cannot decode (encrypted, unknown compression method). */
    ZipInputStream* createStreamForEntry (int index);

    /** Extracts the entry below targetFolder at its stored path. Refuses any entry that would land
        outside the folder. Succeeds only when the whole entry arrived intact; otherwise nothing is
        left at the target and a file that was there before stays as it was. */
    juce::Result uncompressEntry (int index, const juce::File& targetFolder);

    /** Extracts the entry's bytes into targetFile whatever the entry's name, with the same
        all-or-nothing guarantee as uncompressEntry. */
    bool uncompressEntryToFile (int index, const juce::File& targetFile);

    StoredEntryRange getStoredEntryRange (int index);

private:
    struct Archive;
    class CentralDirectory;

    juce::Result extractTo (int index, const juce::File& target, const juce::String& entryName);

    std::unique_ptr<Archive> archive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipReader)
};

} // namespace qfl
