#pragma once

#include <juce_core/juce_core.h>

/** Reads the little-endian fields of a stored descriptor block in order. A read past the end
    gives 0 and marks the reader, so a parser reads all of its code's fields and then asks once
    whether the block held them. */
class QFDescriptorByteReader
{
public:
    explicit QFDescriptorByteReader (const juce::MemoryBlock& block) noexcept;

    juce::uint8 readByte() noexcept;
    int readInt() noexcept;
    juce::int64 readInt64() noexcept;

    /** True when some read asked for more bytes than the block had left. */
    bool ranPastEnd() const noexcept { return pastEnd; }

private:
    /** The next numBytes bytes, or null (and marked) when fewer remain. */
    const juce::uint8* take (size_t numBytes) noexcept;

    const juce::uint8* data;
    size_t size;
    size_t position = 0;
    bool pastEnd = false;
};
