#pragma once

#include "core/qfl/RegularFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** One open file shared by several streams: each read through it seeks and reads under the mutex,
    so that no reader sees another's file position.

    With a buffer, the file is read in chunks of up to bufferBytes and the reads are served from
    the chunk held, so that decoders going through the file in small steps cost a file read per
    chunk rather than per step. The buffer is made with the file, so reading never allocates, and
    it is one per open file however many streams share it. */
struct LockedFileStream
{
    /** Opens the file; stream stays null when that fails or the path is not a regular file (a
        FIFO would block the open, a folder fails every read, a device never ends). bufferBytes 0:
        every read goes to the file. */
    explicit LockedFileStream (const juce::File& file, int bufferBytes = 0);

    bool isOpen() const noexcept { return stream != nullptr; }
    /** The file's length in bytes when it was opened (0 when it did not open). */
    juce::int64 getLengthWhenOpened() const noexcept { return lengthWhenOpened; }

    /** Any thread: copies up to count bytes from the absolute position from on, reading the file
        no further than readableEnd (the end of the caller's range); returns how many it copied,
        fewer only where the file ends or fails. */
    int read (void* destination, juce::int64 from, int count, juce::int64 readableEnd);

    /** Read directly (not through read) only while no reader shares the file yet. */
    std::unique_ptr<juce::FileInputStream> stream;

private:
    int readFile (void* destination, juce::int64 from, int count);
    int readBuffered (char* destination, juce::int64 from, int count, juce::int64 readableEnd);
    bool bufferHolds (juce::int64 at) const noexcept { return at >= bufferStart && at < bufferStart + bufferFilled; }

    std::mutex mutex;
    const int bufferSize;
    juce::HeapBlock<char> buffer;
    juce::int64 lengthWhenOpened = 0;
    juce::int64 bufferStart = 0; // absolute in the file
    int bufferFilled = 0;
};
