#include "engine/FileSoundResource.h"

#include "engine/StreamWrapper.h"

FileSoundResource::FileSoundResource (const qfl::File& fileLocation)
    : location (fileLocation), readerFile (fileLocation.getFile(), readerBufferBytes)
{
}

std::unique_ptr<juce::InputStream> FileSoundResource::openStream (const qfl::File&, int)
{
    return wrapWholeFile (readerFile);
}

std::unique_ptr<juce::InputStream> FileSoundResource::openSharedStream (const qfl::File&)
{
    std::call_once (sharedFileOpened, [this] { sharedFile = std::make_unique<LockedFileStream> (location.getFile()); });
    return wrapWholeFile (*sharedFile);
}

std::unique_ptr<juce::InputStream> FileSoundResource::wrapWholeFile (LockedFileStream& file)
{
    if (! file.isOpen())
        return nullptr;
    return std::make_unique<StreamWrapper> (file, 0, file.getLengthWhenOpened());
}
