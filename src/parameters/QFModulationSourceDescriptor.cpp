/*
 * Builds source descriptors, names them and converts them to and from their stored text. The
 * factories put -1 in the fields a kind lacks and equality compares all three fields, so two
 * descriptors of one source match however they were made. Writing emits a code byte and then the
 * kind's integers; reading takes the code first, lets it choose the fields and goes back through
 * the same factories. Codes and field order must agree on both sides, or stored links would be
 * misread.
 */
#include "parameters/QFModulationSourceDescriptor.h"

#include "core/qfl/Base64Block.h"
#include "core/qfl/PackedRecord.h"

namespace
{
using Kind = QFModulationSourceDescriptor::Kind;

// Codes of the stored block; the five MPE kinds take consecutive codes from firstMPECode.
constexpr juce::uint8 ccCode = 20;
constexpr juce::uint8 engineCode = 30;
constexpr juce::uint8 firstMPECode = 40;
constexpr juce::uint8 macroKnobCode = 50;

// The MPE kinds must stay contiguous in the enum, because the range test and the code arithmetic
// below count from the first to the last.
constexpr int firstMPEKind = (int) Kind::mpeStrike;
constexpr int lastMPEKind = (int) Kind::mpeTimbre;

bool isMPEKind (Kind kind)
{
    return (int) kind >= firstMPEKind && (int) kind <= lastMPEKind;
}

juce::uint8 codeOf (Kind kind)
{
    switch (kind)
    {
        case Kind::cc:
            return ccCode;
        case Kind::engine:
            return engineCode;
        case Kind::macroKnob:
            return macroKnobCode;
        default:
            // The five MPE kinds land here: mpeBend is 4, so its code is 40 + 4 - 2 = 42. A new
            // kind without its own case would end up here too.
            return (juce::uint8) (firstMPECode + (int) kind - firstMPEKind);
    }
}
} // namespace

QFModulationSourceDescriptor::QFModulationSourceDescriptor (Kind k, int a, int b) noexcept
    : kind (k), first (a), second (b)
{
}

QFModulationSourceDescriptor QFModulationSourceDescriptor::cc (int ccNumber, int channel)
{
    return { Kind::cc, ccNumber, channel };
}

QFModulationSourceDescriptor QFModulationSourceDescriptor::engine (int engineIndex)
{
    return { Kind::engine, engineIndex, unusedField };
}

QFModulationSourceDescriptor QFModulationSourceDescriptor::mpe (Kind mpeKind)
{
    jassert (isMPEKind (mpeKind));
    return { mpeKind, unusedField, unusedField };
}

QFModulationSourceDescriptor QFModulationSourceDescriptor::macroKnob (int macroIndex)
{
    return { Kind::macroKnob, macroIndex, unusedField };
}

bool QFModulationSourceDescriptor::isMPE() const noexcept
{
    return isMPEKind (kind);
}

bool QFModulationSourceDescriptor::operator== (const QFModulationSourceDescriptor& other) const noexcept
{
    return kind == other.kind && first == other.first && second == other.second;
}

juce::String QFModulationSourceDescriptor::getName() const
{
    switch (kind)
    {
        case Kind::cc:
            return "CC " + juce::String (first);
        case Kind::engine:
            // Engines are stored from 0 but shown from 1, whereas controller and macro numbers are
            // shown as stored.
            return "Modulation Engine " + juce::String (first + 1);
        case Kind::mpeStrike:
            return "MPE Strike";
        case Kind::mpeLift:
            return "MPE Lift";
        case Kind::mpeBend:
            return "MPE Bend";
        case Kind::mpePressure:
            return "MPE Pressure";
        case Kind::mpeTimbre:
            return "MPE Timbre";
        case Kind::macroKnob:
            return "Macro Knob " + juce::String (first);
    }
    return {};
}

juce::String QFModulationSourceDescriptor::toString() const
{
    qfl::PackedRecord record;
    record.writeUInt8 (codeOf (kind));

    // An MPE kind has no integers, so its block is the code byte alone.
    if (kind == Kind::cc || kind == Kind::engine || kind == Kind::macroKnob)
        record.writeInt32 (first);
    if (kind == Kind::cc)
        record.writeInt32 (second);

    return record.toText();
}

std::optional<QFModulationSourceDescriptor> QFModulationSourceDescriptor::fromString (const juce::String& text)
{
    const auto block = qfl::decodeBase64Block (text);
    if (! block.has_value())
        return std::nullopt;

    qfl::PackedRecord record (*block);
    const auto code = record.readOrZero<juce::uint8>();

    std::optional<QFModulationSourceDescriptor> result;
    if (code == ccCode)
    {
        // Read in its own statement so that the number surely comes before the channel, the order
        // toString writes; argument evaluation order is not fixed.
        const int ccNumber = record.readOrZero<juce::int32>();
        result = cc (ccNumber, record.readOrZero<juce::int32>());
    }
    else if (code == engineCode)
    {
        const int engineIndex = record.readOrZero<juce::int32>();
        // An index outside 0..3 leaves the result empty; controller and macro numbers are taken
        // without a range check.
        if (juce::isPositiveAndBelow (engineIndex, numEngines))
            result = engine (engineIndex);
    }
    else if (code >= firstMPECode && code <= firstMPECode + lastMPEKind - firstMPEKind)
    {
        // Undoes codeOf: 42 gives 2 + 42 - 40 = 4, mpeBend.
        result = mpe ((Kind) (firstMPEKind + code - firstMPECode));
    }
    else if (code == macroKnobCode)
    {
        result = macroKnob (record.readOrZero<juce::int32>());
    }

    // An empty block, or one that ends inside a field, names nothing.
    if (record.ranPastEnd())
        return std::nullopt;
    return result;
}
