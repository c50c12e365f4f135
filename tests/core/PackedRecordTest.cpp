/*
 * Checks that qfl::PackedRecord writes fields back to back, turns them into the framework's base64
 * text and reads them back, and that damaged or overlong text is handled predictably. Tests build
 * text either from a written record or from a fixed byte pattern, pass it to fromText with a byte
 * limit, then read fields in the order they were written. Two tests compare against the
 * framework's own encoder and stream writer, which pins the stored format. Running out of bytes is
 * tested through both reading styles: the bool-returning reads and readOrZero.
 */
#include "core/qfl/PackedRecord.h"

#include <gtest/gtest.h>

namespace
{
// Fills a block with a repeatable pattern: 11, 48, 85, 122 and so on. The step 37 is odd, so no
// value repeats within 256 bytes, and a shifted or swapped byte shows up.
juce::MemoryBlock countingBytes (size_t size)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) (i * 37 + 11);
    return block;
}

// Gives the byte count in decimal, a dot, then the data characters, as the framework encodes them.
juce::String textOf (size_t size)
{
    return countingBytes (size).toBase64Encoding();
}

struct DecodeCase
{
    juce::String label;
    juce::String text;
    // Upper limit on the bytes kept, whatever the text declares or carries.
    size_t maxBytes;
    std::optional<size_t> expectedSize; // nothing: the text does not decode
};
} // namespace

TEST (PackedRecord, FieldsRoundTripLittleEndianAndReadNothingPastTheEnd)
{
    qfl::PackedRecord written;
    written.writeBool (true);
    written.writeUInt8 (200);
    written.writeInt32 (-123456);
    written.writeFloat32 (-0.5f);
    written.writeFloat64 (0.1);
    // 1 + 1 + 4 + 4 + 8 bytes: there is no padding and no type tag, so the reads below must follow
    // the order of the writes.
    ASSERT_EQ (written.getSize(), 18u);

    auto read = qfl::PackedRecord::fromText (written.toText(), 64);
    ASSERT_TRUE (read.has_value());
    bool flag = false;
    juce::uint8 byte = 0;
    juce::int32 integer = 0;
    float single = 0.0f;
    double precise = 0.0;
    EXPECT_TRUE (read->readBool (flag) && flag);
    EXPECT_TRUE (read->readUInt8 (byte) && byte == 200);
    EXPECT_TRUE (read->readInt32 (integer) && integer == -123456);
    EXPECT_TRUE (read->readFloat32 (single) && single == -0.5f);
    EXPECT_TRUE (read->readFloat64 (precise) && precise == 0.1);

    // The record is used up here, and a failed read must leave its argument as it was.
    juce::int32 untouched = 77;
    EXPECT_FALSE (read->readInt32 (untouched));
    EXPECT_EQ (untouched, 77);

    // The bytes on disk are little-endian: -0.5f is 00 00 00 bf at offset 6.
    juce::MemoryBlock raw;
    // Decoding with the framework rather than with PackedRecord keeps a byte-order error made by
    // both writer and reader from cancelling out.
    ASSERT_TRUE (raw.fromBase64Encoding (written.toText()));
    const auto* bytes = static_cast<const juce::uint8*> (raw.getData());
    EXPECT_EQ (bytes[2], 0xc0); // -123456 = 0xfffe1dc0
    EXPECT_EQ (bytes[9], 0xbf);
}

TEST (PackedRecord, ARecordCutInsideAFieldEndsThere)
{
    // Three bytes are one short of the four an int32 needs.
    auto record = qfl::PackedRecord::fromText (textOf (3), 64);
    ASSERT_TRUE (record.has_value());
    juce::int32 value = 5;
    EXPECT_FALSE (record->readInt32 (value));
    EXPECT_EQ (value, 5);
    juce::uint8 byte = 9;
    EXPECT_FALSE (record->readUInt8 (byte)); // the cut field's bytes belong to no later field
    EXPECT_EQ (byte, 9);
}

TEST (PackedRecord, DecodesWhatTheFrameworkWritesAndNeverTrustsTheDeclaredCount)
{
    const auto eleven = textOf (11);
    // Only the characters after the first dot, so that the cases can put another count in front.
    const auto elevenData = eleven.fromFirstOccurrenceOf (".", false, false);

    // The expected size is the smallest of the declared count, the limit and the whole bytes
    // carried. Six characters hold 36 bits, hence 4 bytes; the full 15 hold 90 bits, hence 11.
    const DecodeCase cases[] = {
        { "whole record", eleven, 11, 11 },
        { "longer record, shorter reader", textOf (87), 11, 11 },
        { "declared shorter than carried", "5." + elevenData, 64, 5 },
        { "text cut short", "11." + elevenData.substring (0, 6), 64, 4 },
        { "text cut to nothing", "11.", 64, 0 },
        { "huge declared count", "99999999999999999999." + elevenData, 64, 11 },
        { "zero count", "0.", 64, 0 },
        { "surrounding white space", "  " + eleven + "\n", 64, 11 },
        { "negative count", "-5." + elevenData, 64, std::nullopt },
        { "count with a sign", "+11." + elevenData, 64, std::nullopt },
        { "no count", "." + elevenData, 64, std::nullopt },
        { "no dot", "11", 64, std::nullopt },
        { "empty", "", 64, std::nullopt },
        { "character outside the alphabet", "11." + elevenData.replaceSection (3, 1, "*"), 64, std::nullopt },
        { "inner white space", "11." + elevenData.replaceSection (3, 1, " "), 64, std::nullopt },
        { "non-ASCII character", "11." + elevenData.replaceSection (3, 1, juce::String::charToString (0x00e9)), 64,
          std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto record = qfl::PackedRecord::fromText (c.text, c.maxBytes);
        ASSERT_EQ (record.has_value(), c.expectedSize.has_value()) << c.label;
        // The assertion above made both optionals agree, so expectedSize holds a value here too.
        if (record.has_value())
        {
            EXPECT_EQ (record->getSize(), *c.expectedSize) << c.label;
        }
    }
}

TEST (PackedRecord, KeptBytesEqualTheFrameworksDecoding)
{
    // The sizes cover every remainder modulo 3, so the last character carries 2, 4 or 6 data bits.
    for (size_t size : { 1u, 2u, 3u, 11u, 33u, 75u, 87u })
    {
        const auto text = textOf (size);
        const auto record = qfl::PackedRecord::fromText (text, 1024);
        ASSERT_TRUE (record.has_value());
        EXPECT_EQ (record->toText(), text); // re-encoding the kept bytes gives the same text
    }
}

TEST (PackedRecord, WritesTheBytesOfTheFrameworksStreamWriter)
{
    // Records first written through juce::MemoryOutputStream keep their bytes.
    qfl::PackedRecord record;
    juce::MemoryOutputStream stream;
    record.writeUInt8 (131);
    stream.writeByte ((char) 131);
    record.writeBool (true);
    stream.writeBool (true);
    record.writeInt32 (-7);
    stream.writeInt (-7);
    // All eight bytes of this value differ, so any change in byte order alters the text.
    record.writeInt64 (-0x123456789abcdefLL);
    stream.writeInt64 (-0x123456789abcdefLL);
    record.writeFloat32 (3.75f);
    stream.writeFloat (3.75f);
    record.writeFloat64 (-2.5e-300);
    stream.writeDouble (-2.5e-300);

    EXPECT_EQ (record.toText(), stream.getMemoryBlock().toBase64Encoding());
}

TEST (PackedRecord, ReadOrZeroGivesZeroPastTheEndAndMarksTheRecord)
{
    qfl::PackedRecord written;
    written.writeInt64 (-2);
    written.writeUInt8 (7);

    auto decoded = qfl::PackedRecord::fromText (written.toText(), 64);
    ASSERT_TRUE (decoded.has_value());
    auto& read = *decoded;
    EXPECT_EQ (read.readOrZero<juce::int64>(), -2);
    EXPECT_EQ (read.readOrZero<juce::uint8>(), 7);
    // Using up the last byte does not set the mark; only a read that lacks bytes does.
    EXPECT_FALSE (read.ranPastEnd()) << "a record read exactly to its end";
    EXPECT_EQ (read.readOrZero<float>(), 0.0f);
    EXPECT_TRUE (read.ranPastEnd());

    // The bytes 11, 48 and 85 are all non-zero, so the zeros below cannot have been read from
    // them.
    qfl::PackedRecord cut (countingBytes (3));
    EXPECT_EQ (cut.readOrZero<juce::int32>(), 0);
    EXPECT_EQ (cut.readOrZero<juce::uint8>(), 0) << "the cut field's bytes belong to no later field";
    EXPECT_FALSE (cut.readOrZero<bool>());
    EXPECT_TRUE (cut.ranPastEnd());
}
