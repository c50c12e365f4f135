#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <type_traits>

namespace qfl
{

/** The one codec of the stored little-endian records (layer and sound settings, modulation engines,
    modulation descriptors): one-byte booleans and integers, int32, int64, float32 and float64,
    stored as text in the framework's MemoryBlock base-64 form: the byte count in decimal, a ".",
    then the bytes in the framework's own 6-bit alphabet.

    Fields are written in order and read back in the same order. Fields added in later versions sit
    at the end, so a reader takes a field only while its bytes remain and otherwise leaves the value
    it already has. Decoding never trusts the declared byte count: a record keeps only the bytes its
    text actually carries, and never more than its reader asked for. */
class PackedRecord
{
public:
    PackedRecord() = default;

    /** A record to read from bytes decoded elsewhere. */
    explicit PackedRecord (juce::MemoryBlock bytes) : data (std::move (bytes)) {}

    /** Decodes a record text; nothing when the text is not in the base-64 form (no count, a count
        that is not a plain decimal number, or a character outside the alphabet). At most maxBytes
        bytes are kept; bytes beyond them would belong to fields this reader does not know. */
    static std::optional<PackedRecord> fromText (const juce::String& text, size_t maxBytes);

    /** The framework's base-64 text of the bytes written so far. */
    juce::String toText() const;

    size_t getSize() const noexcept { return data.getSize(); }
    size_t getBytesRemaining() const noexcept { return data.getSize() - readPosition; }
    /** True once a read asked for more bytes than remained, so a parser can read all its fields and
        then ask once whether the record held them. */
    bool ranPastEnd() const noexcept { return pastEnd; }

    void writeBool (bool value);
    void writeUInt8 (juce::uint8 value);
    void writeInt32 (juce::int32 value);
    void writeInt64 (juce::int64 value);
    void writeFloat32 (float value);
    void writeFloat64 (double value);

    /** Each reads the next field into value and returns true, or returns false and leaves value
        alone when the record ends before the field does; the record then counts as read to its
        end, so no later field takes the cut field's bytes. A boolean is on for any non-zero byte. */
    bool readBool (bool& value) noexcept;
    bool readUInt8 (juce::uint8& value) noexcept;
    bool readInt32 (juce::int32& value) noexcept;
    bool readInt64 (juce::int64& value) noexcept;
    bool readFloat32 (float& value) noexcept;
    bool readFloat64 (double& value) noexcept;

    /** The next field of type Field (bool, uint8, int32, int64, float or double), or zero when the
        record ends before it does; ranPastEnd then tells. */
    template <typename Field>
    Field readOrZero() noexcept
    {
        Field value {};
        if constexpr (std::is_same_v<Field, bool>)
            readBool (value);
        else if constexpr (std::is_same_v<Field, juce::uint8>)
            readUInt8 (value);
        else if constexpr (std::is_same_v<Field, juce::int32>)
            readInt32 (value);
        else if constexpr (std::is_same_v<Field, juce::int64>)
            readInt64 (value);
        else if constexpr (std::is_same_v<Field, float>)
            readFloat32 (value);
        else
        {
            static_assert (std::is_same_v<Field, double>, "not a field type of the record");
            readFloat64 (value);
        }
        return value;
    }

private:
    const char* takeField (size_t numBytes) noexcept;
    void append (const void* bytes, size_t numBytes);

    juce::MemoryBlock data;
    size_t readPosition = 0;
    bool pastEnd = false;
};

} // namespace qfl
