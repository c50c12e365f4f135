/*
 * Turns typed fields into a growing byte block and back, and that block into text and back. Every
 * write ends in append(), which adds to the end of data; every read goes through takeField(),
 * which moves readPosition and sets pastEnd. The bytes carry no names or types, so reads must
 * follow the order and widths of the writes.
 */
#include "core/qfl/PackedRecord.h"

#include <cstring>

namespace qfl
{
namespace
{
// The framework's own 6-bit alphabet: the position of a character is its value.
constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr int bitsPerCharacter = 6;

int valueOfCharacter (juce::juce_wchar c) noexcept
{
    // Zero must be refused here: strchr also finds the terminating null, which would give 64, one
    // more than six bits can hold.
    if (c <= 0 || c > 127)
        return -1;
    const auto* found = std::strchr (alphabet, (int) c);
    return found == nullptr ? -1 : (int) (found - alphabet);
}

/** The declared byte count, or nothing when the text before the "." is not a plain decimal
    number. A count too large for any record is limited; only the bytes present are kept anyway. */
std::optional<size_t> parseByteCount (const juce::String& digits)
{
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    constexpr size_t limit = (size_t) 1 << 30;
    size_t count = 0;
    for (auto c : digits)
    {
        count = count * 10 + (size_t) (c - '0');
        // Checked after each digit, so that a long run of digits ends early instead of wrapping
        // count.
        if (count > limit)
            return limit;
    }
    return count;
}
} // namespace

std::optional<PackedRecord> PackedRecord::fromText (const juce::String& text, size_t maxBytes)
{
    const auto trimmed = text.trim();
    // The first "." ends the count; a later one is a character of value 0.
    const auto dot = trimmed.indexOfChar ('.');
    if (dot < 0)
        return std::nullopt;

    const auto declared = parseByteCount (trimmed.substring (0, dot));
    const auto characters = trimmed.substring (dot + 1);
    if (! declared.has_value())
        return std::nullopt;

    // Rounded down, since the last character may hold padding bits: 4 bytes take 6 characters, and
    // 6 * 6 / 8 gives 4 again.
    const auto carried = ((size_t) characters.length() * bitsPerCharacter) / 8;
    juce::MemoryBlock bytes (std::min ({ *declared, carried, maxBytes }), true);

    size_t bitPosition = 0;
    // Goes on past the bytes that are kept, so that a foreign character anywhere rejects the text.
    for (auto c : characters)
    {
        const auto value = valueOfCharacter (c);
        if (value < 0)
            return std::nullopt;
        bytes.setBitRange (bitPosition, bitsPerCharacter, value); // ignores bits past the end
        bitPosition += bitsPerCharacter;
    }
    return PackedRecord (std::move (bytes));
}

juce::String PackedRecord::toText() const
{
    return data.toBase64Encoding();
}

void PackedRecord::append (const void* bytes, size_t numBytes)
{
    data.append (bytes, numBytes);
}

void PackedRecord::writeBool (bool value)
{
    writeUInt8 (value ? 1 : 0);
}

void PackedRecord::writeUInt8 (juce::uint8 value)
{
    append (&value, sizeof (value));
}

void PackedRecord::writeInt32 (juce::int32 value)
{
    // Low byte first on every machine: 1 is stored as 01 00 00 00.
    const auto stored = juce::ByteOrder::swapIfBigEndian ((juce::uint32) value);
    append (&stored, sizeof (stored));
}

void PackedRecord::writeFloat32 (float value)
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    // The bit pattern goes through the integer path to get the same byte order.
    writeInt32 ((juce::int32) bits);
}

void PackedRecord::writeInt64 (juce::int64 value)
{
    const auto stored = juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
    append (&stored, sizeof (stored));
}

void PackedRecord::writeFloat64 (double value)
{
    juce::uint64 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    writeInt64 ((juce::int64) bits);
}

// Returns a pointer into data, to be used before the next append, which may move the bytes. In a
// 6-byte record one int32 leaves 2 bytes; a second one gets nullptr and puts readPosition at 6.
const char* PackedRecord::takeField (size_t numBytes) noexcept
{
    if (getBytesRemaining() < numBytes)
    {
        readPosition = data.getSize(); // the record ends inside this field: nothing after it is read
        pastEnd = true;
        return nullptr;
    }

    const auto* field = static_cast<const char*> (data.getData()) + readPosition;
    readPosition += numBytes;
    return field;
}

bool PackedRecord::readUInt8 (juce::uint8& value) noexcept
{
    const auto* field = takeField (1);
    if (field == nullptr)
        return false;
    value = (juce::uint8) *field;
    return true;
}

bool PackedRecord::readBool (bool& value) noexcept
{
    juce::uint8 byte = 0;
    if (! readUInt8 (byte))
        return false;
    value = byte != 0;
    return true;
}

bool PackedRecord::readInt32 (juce::int32& value) noexcept
{
    const auto* field = takeField (4);
    if (field == nullptr)
        return false;
    value = (juce::int32) juce::ByteOrder::littleEndianInt (field);
    return true;
}

bool PackedRecord::readInt64 (juce::int64& value) noexcept
{
    const auto* field = takeField (8);
    if (field == nullptr)
        return false;
    value = (juce::int64) juce::ByteOrder::littleEndianInt64 (field);
    return true;
}

bool PackedRecord::readFloat32 (float& value) noexcept
{
    const auto* field = takeField (4);
    if (field == nullptr)
        return false;
    // A field may start at any offset, so its bits are assembled and copied, not read through a
    // float pointer.
    const auto bits = juce::ByteOrder::littleEndianInt (field);
    std::memcpy (&value, &bits, sizeof (value));
    return true;
}

bool PackedRecord::readFloat64 (double& value) noexcept
{
    const auto* field = takeField (8);
    if (field == nullptr)
        return false;
    const auto bits = juce::ByteOrder::littleEndianInt64 (field);
    std::memcpy (&value, &bits, sizeof (value));
    return true;
}

} // namespace qfl
