/*
 * Serves reads at absolute positions of one file to several callers. Each read takes the mutex,
 * then goes straight to the file or through the single chunk held; the private helpers move the
 * shared file position and chunk, so they count on the lock being held already.
 */
#include "engine/LockedFileStream.h"

#include <cstring>

LockedFileStream::LockedFileStream (const juce::File& file, int bufferBytes) : bufferSize (juce::jmax (0, bufferBytes))
{
    if (! qfl::isRegularFile (file))
        return;

    auto opened = std::make_unique<juce::FileInputStream> (file);
    if (opened->openedOk())
    {
        stream = std::move (opened);
        lengthWhenOpened = stream->getTotalLength();
        if (bufferSize > 0)
            buffer.malloc ((size_t) bufferSize);
    }
}

int LockedFileStream::read (void* destination, juce::int64 from, int count, juce::int64 readableEnd)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (stream == nullptr || count <= 0)
        return 0;
    if (bufferSize == 0)
        return readFile (destination, from, count);
    return readBuffered (static_cast<char*> (destination), from, count, readableEnd);
}

int LockedFileStream::readFile (void* destination, juce::int64 from, int count)
{
    return stream->setPosition (from) ? juce::jmax (0, stream->read (destination, count)) : 0;
}

int LockedFileStream::readBuffered (char* destination, juce::int64 from, int count, juce::int64 readableEnd)
{
    int delivered = 0;
    while (delivered < count)
    {
        const auto at = from + delivered;
        if (! bufferHolds (at))
        {
            // A remainder no smaller than the buffer skips it, and the chunk held stays valid.
            if (count - delivered >= bufferSize)
                return delivered + readFile (destination + delivered, at, count - delivered);

            bufferStart = at;
            // Limited in 64 bits before narrowing; at or past readableEnd the limit is 0, which
            // ends the loop.
            bufferFilled =
                readFile (buffer, at, (int) juce::jlimit ((juce::int64) 0, (juce::int64) bufferSize, readableEnd - at));
            if (bufferFilled == 0)
                break;
        }
        // With bytes 0 to 4095 held, 100 bytes from 4090 take 6 here, then 94 after a refill at
        // 4096.
        const auto offset = (int) (at - bufferStart);
        const auto chunk = juce::jmin (count - delivered, bufferFilled - offset);
        std::memcpy (destination + delivered, buffer + offset, (size_t) chunk);
        delivered += chunk;
    }
    return delivered;
}
