#pragma once

#include "engine/LockedFileStream.h"
#include "engine/QFSoundResource.h"

#include <memory>

/** A plain audio file: one open, buffered stream shared by the per-thread readers, which take
    turns. */
class FileSoundResource : public QFSoundResource
{
public:
    explicit FileSoundResource (const qfl::File& location);

    std::unique_ptr<juce::InputStream> openStream (const qfl::File& location, int readerIndex) override;

private:
    static std::unique_ptr<juce::InputStream> wrapWholeFile (LockedFileStream& file);

    LockedFileStream readerFile;
};
