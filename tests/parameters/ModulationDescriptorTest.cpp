/*
 * Modulation sources and destinations are turned into text and read back, and the bytes inside
 * that text are compared with tables written out by hand. The helpers convert between byte lists
 * and JUCE's Base64 form without using the descriptors, so a mistake in writing cannot be hidden
 * by a matching one in reading. Further tables hold texts that must be refused with an empty
 * optional, and the rest checks which fields take part in equality.
 */
#include "parameters/QFModulationDestDescriptor.h"
#include "parameters/QFModulationSourceDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using SourceKind = QFModulationSourceDescriptor::Kind;
using DestKind = QFModulationDestDescriptor::Kind;
using Bytes = std::vector<int>;

juce::MemoryBlock blockOf (const Bytes& bytes)
{
    juce::MemoryBlock block;
    for (const auto byte : bytes)
        block.append (&byte, 1); // little-endian: the low byte comes first
    return block;
}

// Produces well-formed text around any bytes, so a refusal of it has to come from the bytes and
// not from the encoding.
juce::String textOf (const Bytes& bytes)
{
    return blockOf (bytes).toBase64Encoding();
}

Bytes bytesOf (const juce::String& text)
{
    juce::MemoryBlock block;
    // Text that does not decode is reported here, but the helper still returns, so a comparison in
    // the caller may fail as well.
    EXPECT_TRUE (block.fromBase64Encoding (text)) << text;
    Bytes bytes;
    // The block's elements are char, which may be signed. Without the cast a byte of 254 could
    // come out as -2 and not match the tables.
    for (size_t i = 0; i < block.getSize(); ++i)
        bytes.push_back ((juce::uint8) block[i]);
    return bytes;
}

struct SourceCase
{
    QFModulationSourceDescriptor descriptor;
    Bytes bytes;
    const char* name;
};

struct DestCase
{
    QFModulationDestDescriptor descriptor;
    Bytes bytes;
    const char* name;
};

struct RefusalCase
{
    const char* why;
    juce::String text;
};

// All eight bytes differ, so a wrong byte order or a dropped byte shows up. In the layout they
// appear as 8, 7, 6 down to 1.
const juce::int64 sampleHash = 0x0102030405060708;
} // namespace

TEST (ModulationSourceDescriptor, ByteLayoutNameAndRoundTripOfEveryKind)
{
    // A code byte is followed by 32-bit fields, low byte first: 300 is 44, 1, 0, 0 because 44 + 1
    // * 256 = 300, and -2 is 254, 255, 255, 255. Names count engines from 1 but show the
    // controller and macro numbers unchanged, and the channel is not part of the name.
    const SourceCase cases[] = {
        { QFModulationSourceDescriptor::cc (1, 5), { 20, 1, 0, 0, 0, 5, 0, 0, 0 }, "CC 1" },
        { QFModulationSourceDescriptor::cc (300, 0), { 20, 44, 1, 0, 0, 0, 0, 0, 0 }, "CC 300" },
        { QFModulationSourceDescriptor::engine (0), { 30, 0, 0, 0, 0 }, "Modulation Engine 1" },
        { QFModulationSourceDescriptor::engine (3), { 30, 3, 0, 0, 0 }, "Modulation Engine 4" },
        { QFModulationSourceDescriptor::mpe (SourceKind::mpeStrike), { 40 }, "MPE Strike" },
        { QFModulationSourceDescriptor::mpe (SourceKind::mpeLift), { 41 }, "MPE Lift" },
        { QFModulationSourceDescriptor::mpe (SourceKind::mpeBend), { 42 }, "MPE Bend" },
        { QFModulationSourceDescriptor::mpe (SourceKind::mpePressure), { 43 }, "MPE Pressure" },
        { QFModulationSourceDescriptor::mpe (SourceKind::mpeTimbre), { 44 }, "MPE Timbre" },
        { QFModulationSourceDescriptor::macroKnob (0), { 50, 0, 0, 0, 0 }, "Macro Knob 0" },
        { QFModulationSourceDescriptor::macroKnob (-2), { 50, 254, 255, 255, 255 }, "Macro Knob -2" },
    };

    for (const auto& c : cases)
    {
        const auto text = c.descriptor.toString();
        EXPECT_EQ (bytesOf (text), c.bytes) << c.name;
        EXPECT_EQ (c.descriptor.getName(), juce::String (c.name));

        const auto readBack = QFModulationSourceDescriptor::fromString (text);
        // Stops the test on an empty result, since the lines below dereference the optional.
        ASSERT_TRUE (readBack.has_value()) << c.name;
        EXPECT_EQ (*readBack, c.descriptor) << c.name;
        EXPECT_EQ (readBack->getName(), juce::String (c.name));
    }

    // The text form itself: the byte count, a full stop, one character per 6 bits.
    EXPECT_EQ (QFModulationSourceDescriptor::cc (1, 5).toString(), "9.TD....PA....");
}

TEST (ModulationSourceDescriptor, FieldsOfReadBackForms)
{
    // Built from raw bytes rather than by a factory, so reading is tested on its own.
    const auto cc = QFModulationSourceDescriptor::fromString (textOf ({ 20, 7, 0, 0, 0, 16, 0, 0, 0 }));
    ASSERT_TRUE (cc.has_value());
    EXPECT_EQ (cc->getKind(), SourceKind::cc);
    EXPECT_EQ (cc->getCCNumber(), 7);
    EXPECT_EQ (cc->getChannel(), 16);

    // Fields a kind does not have read as -1.
    const auto engine = QFModulationSourceDescriptor::fromString (textOf ({ 30, 2, 0, 0, 0 }));
    ASSERT_TRUE (engine.has_value());
    EXPECT_EQ (engine->getEngineIndex(), 2);
    EXPECT_EQ (engine->getCCNumber(), -1);
    EXPECT_EQ (engine->getChannel(), -1);

    // An MPE source is complete with its code byte alone, so the three bytes after it must change
    // nothing.
    const auto bend = QFModulationSourceDescriptor::fromString (textOf ({ 42, 9, 9, 9 })); // extra bytes ignored
    ASSERT_TRUE (bend.has_value());
    EXPECT_EQ (bend->getKind(), SourceKind::mpeBend);
    EXPECT_TRUE (bend->isMPE());
    EXPECT_EQ (bend->getMacroIndex(), -1);
}

TEST (ModulationSourceDescriptor, RefusalTable)
{
    // Most byte cases break one thing at a time: an unknown code, a field cut short, or an engine
    // index outside 0 to 3. In the text cases the count 9 means 72 bits, or 12 characters of 6
    // bits, so 11 and 13 characters are both refused.
    const RefusalCase cases[] = {
        { "empty text", "" },
        { "no byte count", "TD....PA...." },
        { "an empty block", "0." },
        { "a code no source has", textOf ({ 21, 1, 0, 0, 0, 5, 0, 0, 0 }) },
        { "the code after the MPE kinds", textOf ({ 45 }) },
        { "a controller without its channel", textOf ({ 20, 1, 0, 0, 0 }) },
        { "a controller ending inside its channel", textOf ({ 20, 1, 0, 0, 0, 5, 0, 0 }) },
        { "an engine without its index", textOf ({ 30 }) },
        { "engine index 4", textOf ({ 30, 4, 0, 0, 0 }) },
        { "engine index -1", textOf ({ 30, 255, 255, 255, 255 }) },
        { "a macro knob ending inside its index", textOf ({ 50, 1, 0 }) },
        { "a character outside the alphabet", "9.TD..*.PA...." },
        { "fewer characters than the count needs", "9.TD....PA..." },
        { "more characters than the count needs", "9.TD....PA....." },
        { "a negative count", "-9.TD....PA...." },
        { "a count past any document", "999999999999999.TD" },
        { "a count that is not a number", "x9.TD....PA...." },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (QFModulationSourceDescriptor::fromString (c.text).has_value()) << c.why;
}

TEST (ModulationSourceDescriptor, Equality)
{
    using D = QFModulationSourceDescriptor;
    EXPECT_EQ (D::cc (1, 5), D::cc (1, 5));
    EXPECT_NE (D::cc (1, 5), D::cc (1, 3));
    EXPECT_NE (D::cc (1, 5), D::cc (2, 5));
    // Both hold index 0, so this passes only if the kind is compared along with the number.
    EXPECT_NE (D::engine (0), D::macroKnob (0));
    EXPECT_EQ (D::mpe (SourceKind::mpeLift), D::mpe (SourceKind::mpeLift));
    EXPECT_NE (D::mpe (SourceKind::mpeLift), D::mpe (SourceKind::mpeBend));
}

TEST (ModulationDestDescriptor, ByteLayoutNameAndRoundTripOfEveryKind)
{
    using D = QFModulationDestDescriptor;
    // Layers and slots are stored from 0 and named from 1. A layer effect takes 1 + 4 + 4 + 1 + 8
    // = 18 bytes: code, layer, slot, type and hash. A master effect has no layer and takes 14. The
    // hash -2 fills all eight bytes, 254 and then seven times 255.
    const DestCase cases[] = {
        { D::layerParameter (DestKind::layerVolume, 0), { 0, 0, 0, 0, 0 }, "Layer 1 Volume" },
        { D::layerParameter (DestKind::layerPan, 3), { 1, 3, 0, 0, 0 }, "Layer 4 Pan" },
        { D::layerParameter (DestKind::layerTranspose, 1), { 30, 1, 0, 0, 0 }, "Layer 2 Transpose" },
        { D::layerParameter (DestKind::layerOctave, 1), { 31, 1, 0, 0, 0 }, "Layer 2 Octave" },
        { D::layerParameter (DestKind::layerFineTune, 1), { 32, 1, 0, 0, 0 }, "Layer 2 Fine Tune" },
        { D::layerParameter (DestKind::layerAttack, 2), { 33, 2, 0, 0, 0 }, "Layer 3 Attack" },
        { D::layerParameter (DestKind::layerDecay, 2), { 34, 2, 0, 0, 0 }, "Layer 3 Decay" },
        { D::layerParameter (DestKind::layerSustain, 2), { 35, 2, 0, 0, 0 }, "Layer 3 Sustain" },
        { D::layerParameter (DestKind::layerRelease, 3), { 36, 3, 0, 0, 0 }, "Layer 4 Release" },
        { D::layerEffect (1, 2, QFEffectType::delay, sampleHash),
          { 80, 1, 0, 0, 0, 2, 0, 0, 0, 2, 8, 7, 6, 5, 4, 3, 2, 1 },
          "Layer 2 FX 3 Parameter" },
        { D::masterEffect (3, QFEffectType::filter, -2),
          { 100, 3, 0, 0, 0, 4, 254, 255, 255, 255, 255, 255, 255, 255 },
          "Master FX 4 Parameter" },
        { D::masterVolume(), { 200 }, "Master Volume" },
    };

    for (const auto& c : cases)
    {
        const auto text = c.descriptor.toString();
        EXPECT_EQ (bytesOf (text), c.bytes) << c.name;
        EXPECT_EQ (c.descriptor.getName(), juce::String (c.name));

        const auto readBack = QFModulationDestDescriptor::fromString (text);
        ASSERT_TRUE (readBack.has_value()) << c.name;
        EXPECT_EQ (*readBack, c.descriptor) << c.name;
        // The getters are compared too, since equality may look only at the fields its kind uses.
        // Fields that a kind lacks must also read the same after the round trip.
        EXPECT_EQ (readBack->getLayer(), c.descriptor.getLayer()) << c.name;
        EXPECT_EQ (readBack->getSlot(), c.descriptor.getSlot()) << c.name;
        EXPECT_EQ (readBack->getEffectType(), c.descriptor.getEffectType()) << c.name;
        EXPECT_EQ (readBack->getParameterHash(), c.descriptor.getParameterHash()) << c.name;
    }

    // One byte is 8 bits and needs two characters of 6 bits, the second partly filled.
    EXPECT_EQ (D::masterVolume().toString(), "1.HC");
    // 18 bytes are 144 bits, which is exactly 24 characters after the full stop.
    EXPECT_EQ (D::layerEffect (1, 2, QFEffectType::delay, sampleHash).toString(), "18.PE....f.....BfvAFT.ACHP.");
}

TEST (ModulationDestDescriptor, RefusalTable)
{
    // The cases with codes 81 and 2 have the full length of their neighbours, 18 and 5 bytes, so
    // only the code can cause the refusal. The cut layer effect has 17 of its 18 bytes. The last
    // count is 2 to the power of 31, one more than a signed 32-bit integer holds, with only two
    // characters behind it.
    const RefusalCase cases[] = {
        { "empty text", "" },
        { "not a byte block", "Layer 1 Volume" },
        { "an empty block", "0." },
        { "code 37 (after the layer parameters)", textOf ({ 37, 0, 0, 0, 0 }) },
        { "code 81", textOf ({ 81, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1, 1, 1, 1, 1 }) },
        { "code 201", textOf ({ 201 }) },
        { "code 2", textOf ({ 2, 0, 0, 0, 0 }) },
        { "a layer parameter ending inside its layer", textOf ({ 30, 1, 0, 0 }) },
        { "a layer effect ending inside its hash", textOf ({ 80, 1, 0, 0, 0, 2, 0, 0, 0, 2, 8, 7, 6, 5, 4, 3, 2 }) },
        { "a layer effect without its type", textOf ({ 80, 1, 0, 0, 0, 2, 0, 0, 0 }) },
        { "a master effect ending inside its hash", textOf ({ 100, 1, 0, 0, 0, 2, 8, 7 }) },
        { "layer 4", textOf ({ 0, 4, 0, 0, 0 }) },
        { "layer -1", textOf ({ 36, 255, 255, 255, 255 }) },
        { "a layer effect on layer 4", textOf ({ 80, 4, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1, 1, 1, 1, 1 }) },
        { "a layer effect in slot 4", textOf ({ 80, 0, 0, 0, 0, 4, 0, 0, 0, 2, 1, 1, 1, 1, 1, 1, 1, 1 }) },
        { "a master effect in slot -1", textOf ({ 100, 255, 255, 255, 255, 2, 1, 1, 1, 1, 1, 1, 1, 1 }) },
        { "a hostile byte count", "2147483648.HC" },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (QFModulationDestDescriptor::fromString (c.text).has_value()) << c.why;

    // Bytes after the last field are ignored.
    const auto padded = QFModulationDestDescriptor::fromString (textOf ({ 200, 1, 2, 3 }));
    ASSERT_TRUE (padded.has_value());
    EXPECT_EQ (*padded, QFModulationDestDescriptor::masterVolume());
}

TEST (ModulationDestDescriptor, EqualityFollowsTheKindsFields)
{
    using D = QFModulationDestDescriptor;
    // The reference value for the comparisons below, each of which changes one of type, layer,
    // slot or hash, so a field left out of the comparison is caught by its own line.
    const auto delayFeedback = D::layerEffect (0, 1, QFEffectType::delay, sampleHash);

    EXPECT_EQ (D::layerParameter (DestKind::layerAttack, 2), D::layerParameter (DestKind::layerAttack, 2));
    EXPECT_NE (D::layerParameter (DestKind::layerAttack, 2), D::layerParameter (DestKind::layerAttack, 1));
    EXPECT_NE (D::layerParameter (DestKind::layerAttack, 2), D::layerParameter (DestKind::layerDecay, 2));
    EXPECT_EQ (delayFeedback, D::layerEffect (0, 1, QFEffectType::delay, sampleHash));
    EXPECT_NE (delayFeedback, D::layerEffect (0, 1, QFEffectType::filter, sampleHash)) << "only the type differs";
    EXPECT_NE (delayFeedback, D::layerEffect (1, 1, QFEffectType::delay, sampleHash));
    EXPECT_NE (delayFeedback, D::layerEffect (0, 2, QFEffectType::delay, sampleHash));
    EXPECT_NE (delayFeedback, D::layerEffect (0, 1, QFEffectType::delay, sampleHash + 1));
    // Slot, type and hash are the same as in the reference, so the difference must come from the
    // effect belonging to the master and not to a layer.
    EXPECT_NE (delayFeedback, D::masterEffect (1, QFEffectType::delay, sampleHash));
    EXPECT_EQ (D::masterEffect (3, QFEffectType::eq, 5), D::masterEffect (3, QFEffectType::eq, 5));
    EXPECT_EQ (D::masterVolume(), D::masterVolume());
    EXPECT_NE (D::masterVolume(), D::layerParameter (DestKind::layerVolume, 0));
}
