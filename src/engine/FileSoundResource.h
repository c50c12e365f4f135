#pragma once

#include "engine/LockedFileStream.h"
#include "engine/QFSoundResource.h"

/** A plain audio file: one open, buffered stream shared by the per-thread readers (which take
    turns) and one unbuffered for the shared reader. */
class FileSoundResource : public QFSoundResource
{
public:
    explicit FileSoundResource (const qfl::File& location);

    std::unique_ptr<juce::InputStream> openStream (const qfl::File& location, int readerIndex) override;
    std::unique_ptr<juce::InputStream> openSharedStream (const qfl::File& location) override;

private:
    static std::unique_ptr<juce::InputStream> wrapWholeFile (LockedFileStream& file);

    qfl::File location;
    LockedFileStream readerFile;
    LockedFileStream sharedFile;
};
