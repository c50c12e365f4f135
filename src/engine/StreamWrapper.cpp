#include "engine/StreamWrapper.h"

StreamWrapper::StreamWrapper (LockedFileStream& fileToRead, juce::int64 rangeStart, juce::int64 rangeLength,
                              int bufferBytes)
    : file (fileToRead),
      start (rangeStart),
      length (rangeLength),
      position (rangeStart),
      bufferSize (juce::jmax (0, bufferBytes)),
      buffer ((size_t) bufferSize)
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
    const auto wanted = (int) juce::jmin ((juce::int64) juce::jmax (0, count), start + length - position);
    if (wanted <= 0)
        return 0;

    const auto delivered = bufferSize > 0 ? readBuffered (static_cast<char*> (destination), wanted)
                                          : readFile (destination, position, wanted);
    position += delivered;
    failed = failed || delivered < wanted;
    return delivered;
}

int StreamWrapper::readFile (void* destination, juce::int64 from, int count)
{
    const std::lock_guard<std::mutex> lock (file.mutex);
    return file.stream != nullptr && file.stream->setPosition (from)
               ? juce::jmax (0, file.stream->read (destination, count))
               : 0;
}

int StreamWrapper::readBuffered (char* destination, int count)
{
    int delivered = 0;
    while (delivered < count)
    {
        const auto at = position + delivered;
        if (! bufferHolds (at))
        {
            if (count - delivered >= bufferSize)
                return delivered + readFile (destination + delivered, at, count - delivered);
            if (! refill (at))
                break;
        }
        const auto offset = (int) (at - bufferStart);
        const auto chunk = juce::jmin (count - delivered, bufferFilled - offset);
        std::memcpy (destination + delivered, buffer + offset, (size_t) chunk);
        delivered += chunk;
    }
    return delivered;
}

bool StreamWrapper::refill (juce::int64 from)
{
    const auto wanted = (int) juce::jmin ((juce::int64) bufferSize, start + length - from);
    bufferStart = from;
    bufferFilled = wanted > 0 ? readFile (buffer, from, wanted) : 0;
    return bufferFilled > 0;
}
