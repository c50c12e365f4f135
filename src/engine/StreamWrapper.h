#pragma once

#include "engine/LockedFileStream.h"

#include <juce_core/juce_core.h>

/** A stream over the byte range [start, start + length) of a file shared through a
    LockedFileStream, which must outlive it. Reads stop at the end of the range.

    A read that delivers less than the range still holds (a read error, a file cut short after it
    was opened) leaves the stream exhausted for good: the framework's decoders read until a stream
    is exhausted, and would loop for ever on one that fails without saying so. */
class StreamWrapper : public juce::InputStream
{
public:
    StreamWrapper (LockedFileStream& file, juce::int64 start, juce::int64 length);

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return failed || position >= start + length; }
    juce::int64 getPosition() override { return position - start; }

    /** Moves anywhere, without a range check; beyond the range the stream is exhausted. */
    bool setPosition (juce::int64 newPosition) override;

    int read (void* destination, int count) override;

private:
    LockedFileStream& file;
    const juce::int64 start;
    const juce::int64 length;
    juce::int64 position; // absolute in the file
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamWrapper)
};
