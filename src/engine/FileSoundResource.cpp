/*
 * Serves one plain audio file: each stream opened covers the whole file and goes through the same
 * locked reader, so the location and reader index passed in are ignored.
 */
#include "engine/FileSoundResource.h"

#include "engine/StreamWrapper.h"

FileSoundResource::FileSoundResource (const qfl::File& fileLocation)
    : readerFile (fileLocation.getFile(), readerBufferBytes)
{
}

std::unique_ptr<juce::InputStream> FileSoundResource::openStream (const qfl::File&, int)
{
    return wrapWholeFile (readerFile);
}

std::unique_ptr<juce::InputStream> FileSoundResource::wrapWholeFile (LockedFileStream& file)
{
    // A file that could not be opened gives null, not an empty stream.
    if (! file.isOpen())
        return nullptr;
    return std::make_unique<StreamWrapper> (file, 0, file.getLengthWhenOpened());
}
