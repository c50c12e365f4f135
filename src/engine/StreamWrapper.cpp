/*
 * Maps reads within a byte range onto the shared file, keeping its own absolute position so that
 * several wrappers can use one file.
 */
#include "engine/StreamWrapper.h"

StreamWrapper::StreamWrapper (LockedFileStream& fileToRead, juce::int64 rangeStart, juce::int64 rangeLength)
    : file (fileToRead), start (rangeStart), length (rangeLength), position (rangeStart)
{
}

bool StreamWrapper::setPosition (juce::int64 newPosition)
{
    position = start + newPosition;
    return true;
}

int StreamWrapper::read (void* destination, int count)
{
    // Around the range lie other entries of an archive: never hand those out.
    if (position < start)
        return 0;
    // The minimum is taken in 64 bits, so a range beyond 2 GB cannot overflow; past the end it
    // turns negative.
    const auto wanted = (int) juce::jmin ((juce::int64) juce::jmax (0, count), start + length - position);
    if (wanted <= 0)
        return 0;

    const auto delivered = file.read (destination, position, wanted, start + length);
    position += delivered;
    failed = failed || delivered < wanted;
    return delivered;
}
