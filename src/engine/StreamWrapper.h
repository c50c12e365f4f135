#pragma once

#include "engine/LockedFileStream.h"

#include <juce_core/juce_core.h>

/** A stream over the byte range [start, start + length) of a file shared through a
    LockedFileStream, which must outlive it. Reads stop at the end of the range.

    With a buffer, the stream reads the file in chunks of up to bufferBytes (never beyond its
    range) and serves the reads from them, so that a decoder going through the file in small steps
    costs a lock and a file read per chunk rather than per step. The buffer is made with the stream,
    so reading never allocates. A read at least as large as the buffer goes straight to the file.

    A read that delivers less than the range still holds (a read error, a file cut short after it
    was opened) leaves the stream exhausted for good: the framework's decoders read until a stream
    is exhausted, and would loop for ever on one that fails without saying so. */
class StreamWrapper : public juce::InputStream
{
public:
    /** bufferBytes 0: every read goes to the file. */
    StreamWrapper (LockedFileStream& file, juce::int64 start, juce::int64 length, int bufferBytes = 0);

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return failed || position >= start + length; }
    juce::int64 getPosition() override { return position - start; }

    /** Moves anywhere, without a range check; beyond the range the stream is exhausted. */
    bool setPosition (juce::int64 newPosition) override;

    int read (void* destination, int count) override;

private:
    /** Reads count bytes from the absolute file position from under the file's lock. */
    int readFile (void* destination, juce::int64 from, int count);
    int readBuffered (char* destination, int count);
    /** Fills the buffer from the absolute position on; false when the file gave nothing. */
    bool refill (juce::int64 from);
    bool bufferHolds (juce::int64 at) const noexcept { return at >= bufferStart && at < bufferStart + bufferFilled; }

    LockedFileStream& file;
    const juce::int64 start;
    const juce::int64 length;
    juce::int64 position; // absolute in the file
    bool failed = false;

    const int bufferSize;
    juce::HeapBlock<char> buffer;
    juce::int64 bufferStart = 0; // absolute in the file
    int bufferFilled = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamWrapper)
};
