#pragma once

#include "engine/LockedFileStream.h"
#include "engine/QFSoundResource.h"

#include <memory>
#include <mutex>

/** A plain audio file: one open, buffered stream shared by the per-thread readers (which take
    turns) and one unbuffered for the shared reader, opened when that is first asked for (sounds
    play through the per-thread readers alone). */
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
    std::once_flag sharedFileOpened;
    std::unique_ptr<LockedFileStream> sharedFile;
};
