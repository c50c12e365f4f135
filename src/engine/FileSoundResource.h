#pragma once

#include "engine/LockedFileStream.h"
#include "engine/QFSoundResource.h"

/** A plain audio file: one open stream shared by the four per-thread readers (which take turns)
    and one for the shared reader. */
class FileSoundResource : public QFSoundResource
{
public:
    explicit FileSoundResource (const qfl::File& location);

    std::unique_ptr<juce::InputStream> openStream (const qfl::File& location, int readerIndex) override;
    std::unique_ptr<juce::InputStream> openSharedStream (const qfl::File& location) override;

private:
    static std::unique_ptr<juce::InputStream> wrapWholeFile (LockedFileStream& file, int bufferBytes);

    qfl::File location;
    LockedFileStream readerFile;
    LockedFileStream sharedFile;
};
