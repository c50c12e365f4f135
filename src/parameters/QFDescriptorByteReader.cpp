/*
 * Walks through a block with a single position that only take() moves; the read methods turn the
 * bytes it hands out into values. The block is not copied, so it must outlive the reader.
 */
#include "parameters/QFDescriptorByteReader.h"

QFDescriptorByteReader::QFDescriptorByteReader (const juce::MemoryBlock& block) noexcept
    : data (static_cast<const juce::uint8*> (block.getData())), size (block.getSize())
{
}

const juce::uint8* QFDescriptorByteReader::take (size_t numBytes) noexcept
{
    // Subtracting avoids the overflow that position + numBytes could have. Once a read fails,
    // later ones fail too, even if a smaller field would still fit.
    if (pastEnd || size - position < numBytes)
    {
        pastEnd = true;
        return nullptr;
    }

    const auto* field = data + position;
    position += numBytes;
    return field;
}

juce::uint8 QFDescriptorByteReader::readByte() noexcept
{
    const auto* field = take (1);
    return field != nullptr ? *field : 0;
}

int QFDescriptorByteReader::readInt() noexcept
{
    const auto* field = take (sizeof (juce::uint32));
    return field != nullptr ? (int) juce::ByteOrder::littleEndianInt (field) : 0;
}

juce::int64 QFDescriptorByteReader::readInt64() noexcept
{
    const auto* field = take (sizeof (juce::uint64));
    return field != nullptr ? (juce::int64) juce::ByteOrder::littleEndianInt64 (field) : 0;
}
