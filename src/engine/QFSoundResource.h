#pragma once

#include "core/qfl/File.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The file that holds one or more samples: a plain audio file, or a sample archive whose stored
    entries are samples. Shared by every open sound file of that container; streams opened through
    it may be read from several threads.

    A sample location whose full path contains ".pmsample" names an archive entry: the archive's
    path, a backslash, and the entry name.
*/
class QFSoundResource
{
public:
    /** Reader indices 0 .. numReaderIndices - 1 name the per-thread readers of a file. */
    static constexpr int numReaderIndices = 4;
    /** The per-thread readers' streams read the file in chunks of this many bytes: a run of
        blocks then costs a few file reads instead of one per block. The buffer belongs to the
        open file the readers share: one for a plain file, one per reader index for an archive. */
    static constexpr int readerBufferBytes = 32 * 1024;

    virtual ~QFSoundResource() = default;

    /** A buffered stream of the sample's bytes for one of the per-thread readers; null when the
        sample is not available. */
    virtual std::unique_ptr<juce::InputStream> openStream (const qfl::File& location, int readerIndex) = 0;
};

/** True when the location names an entry of a sample archive. */
bool isArchiveEntry (const qfl::File& location);

/** The entry name of an archive location: the text after its last backslash (the whole path when
    there is none). */
juce::String getArchiveEntryName (const qfl::File& location);

/** The 64-bit key of a location: the framework's 64-bit hash of its full path. */
juce::int64 getPathKey (const qfl::File& location);

/** The file that physically holds the sample: the location itself, or for an archive entry the
    archive (the path up to its last backslash). */
qfl::File getContainerLocation (const qfl::File& location);

/** A new resource for the location's container; failures show later as null streams. */
std::shared_ptr<QFSoundResource> createSoundResource (const qfl::File& location);

/** An independent stream of the sample's bytes, read in place from an archive for an entry; null
    when the file, the archive or a stored entry of that name (ignoring ASCII case) is missing. */
std::unique_ptr<juce::InputStream> openSoundStream (const qfl::File& location);
