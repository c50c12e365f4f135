/*
 * Describes where a modulation link ends and converts that to and from a compact text. The factory
 * methods fill the fields a kind does not use with fixed values, so that operator== can compare
 * every field. toString() writes a code byte followed by just the fields that kind needs, and
 * fromString() must read them back in the same order and widths. fromString() checks only the form
 * and the index ranges; whether the effect is really in the slot is a question for isValid(),
 * which needs the state.
 */
#include "parameters/QFModulationDestDescriptor.h"

#include "core/qfl/Base64Block.h"
#include "core/qfl/PackedRecord.h"
#include "parameters/QFEffectSlotTypes.h"

namespace
{
using Kind = QFModulationDestDescriptor::Kind;

// Codes of the stored block. Volume and pan keep their own codes; the other seven layer
// parameters follow from firstSoundParameterCode.
constexpr juce::uint8 layerVolumeCode = 0;
constexpr juce::uint8 layerPanCode = 1;
// The codes are stored, so changing one would make existing texts name something else.
constexpr juce::uint8 firstSoundParameterCode = 30;
constexpr juce::uint8 layerEffectCode = 80;
constexpr juce::uint8 masterEffectCode = 100;
constexpr juce::uint8 masterVolumeCode = 200;

constexpr int firstSoundParameterKind = (int) Kind::layerTranspose;
constexpr int lastLayerParameterKind = (int) Kind::layerRelease;

// Indexed by the kind itself in getName(), so the names must stay in the order of the enum.
const char* const layerParameterNames[] = { "Volume", "Pan",   "Transpose", "Octave", "Fine Tune",
                                            "Attack", "Decay", "Sustain",   "Release" };

juce::uint8 codeOf (Kind kind)
{
    switch (kind)
    {
        case Kind::layerVolume:
            return layerVolumeCode;
        case Kind::layerPan:
            return layerPanCode;
        case Kind::layerEffect:
            return layerEffectCode;
        case Kind::masterEffect:
            return masterEffectCode;
        case Kind::masterVolume:
            return masterVolumeCode;
        default:
            // The remaining kinds are numbered in a row from Transpose: it gets 30, Octave 31 and
            // Release 36. Inserting a kind among them would shift the stored codes of those after
            // it.
            return (juce::uint8) (firstSoundParameterCode + (int) kind - firstSoundParameterKind);
    }
}

/** The layer-parameter kind of a code, or nothing when the code names no layer parameter. */
std::optional<Kind> layerParameterKindOf (juce::uint8 code)
{
    if (code == layerVolumeCode)
        return Kind::layerVolume;
    if (code == layerPanCode)
        return Kind::layerPan;
    // The inverse of the default case in codeOf(). Code 33 gives the third kind after Transpose,
    // which is Attack; 37 is already outside and names nothing.
    if (code >= firstSoundParameterCode
        && code <= firstSoundParameterCode + lastLayerParameterKind - firstSoundParameterKind)
        return (Kind) (firstSoundParameterKind + code - firstSoundParameterCode);
    return std::nullopt;
}

bool isIndex (int value, int count)
{
    return juce::isPositiveAndBelow (value, count);
}
} // namespace

QFModulationDestDescriptor::QFModulationDestDescriptor (Kind k, int layerIndex, int slotIndex, QFEffectType type,
                                                        juce::int64 hash) noexcept
    : kind (k), layer (layerIndex), slot (slotIndex), effectType (type), parameterHash (hash)
{
}

QFModulationDestDescriptor QFModulationDestDescriptor::layerParameter (Kind parameterKind, int layerIndex)
{
    jassert ((int) parameterKind <= lastLayerParameterKind);
    return { parameterKind, layerIndex, unusedField, QFEffectType::empty, 0 };
}

QFModulationDestDescriptor QFModulationDestDescriptor::layerEffect (int layerIndex, int slotIndex, QFEffectType type,
                                                                    juce::int64 hash)
{
    return { Kind::layerEffect, layerIndex, slotIndex, type, hash };
}

QFModulationDestDescriptor QFModulationDestDescriptor::masterEffect (int slotIndex, QFEffectType type, juce::int64 hash)
{
    return { Kind::masterEffect, unusedField, slotIndex, type, hash };
}

QFModulationDestDescriptor QFModulationDestDescriptor::masterVolume()
{
    return { Kind::masterVolume, unusedField, unusedField, QFEffectType::empty, 0 };
}

bool QFModulationDestDescriptor::isLayerParameter() const noexcept
{
    // Relies on the layer parameters standing first in the enum, with Release as the last of them.
    return (int) kind <= lastLayerParameterKind;
}

bool QFModulationDestDescriptor::isOnLayer() const noexcept
{
    return isLayerParameter() || kind == Kind::layerEffect;
}

bool QFModulationDestDescriptor::operator== (const QFModulationDestDescriptor& other) const noexcept
{
    return kind == other.kind && layer == other.layer && slot == other.slot && effectType == other.effectType
           && parameterHash == other.parameterHash;
}

juce::String QFModulationDestDescriptor::getName() const
{
    // Indices count from 0 and names from 1: layer 0, slot 2 gives "Layer 1 FX 3 Parameter". For
    // kinds without a layer or slot these strings are built but not used.
    const auto layerName = "Layer " + juce::String (layer + 1);
    const auto slotName = "FX " + juce::String (slot + 1);

    if (isLayerParameter())
        return layerName + " " + layerParameterNames[(int) kind];
    if (kind == Kind::layerEffect)
        return layerName + " " + slotName + " Parameter";
    if (kind == Kind::masterEffect)
        return "Master " + slotName + " Parameter";
    return "Master Volume";
}

juce::String QFModulationDestDescriptor::toString() const
{
    qfl::PackedRecord record;
    record.writeUInt8 (codeOf (kind));

    // The layer comes before the slot and is left out for the master kinds, so the master volume
    // is the code byte alone.
    if (isOnLayer())
        record.writeInt32 (layer);

    if (kind == Kind::layerEffect || kind == Kind::masterEffect)
    {
        record.writeInt32 (slot);
        record.writeUInt8 ((juce::uint8) effectType);
        record.writeInt64 (parameterHash);
    }

    return record.toText();
}

std::optional<QFModulationDestDescriptor> QFModulationDestDescriptor::fromString (const juce::String& text)
{
    const auto block = qfl::decodeBase64Block (text);
    if (! block.has_value())
        return std::nullopt;

    qfl::PackedRecord record (*block);
    // An empty block gives 0 here, which is also layerVolumeCode. Only ranPastEnd() at the end
    // tells it from a real layer volume.
    const auto code = record.readOrZero<juce::uint8>();

    std::optional<QFModulationDestDescriptor> result;
    if (const auto parameterKind = layerParameterKindOf (code))
    {
        result = layerParameter (*parameterKind, record.readOrZero<juce::int32>());
    }
    else if (code == layerEffectCode)
    {
        // Each field is read into its own variable first, because C++ does not fix the order in
        // which function arguments are evaluated. Only the last read may stand inside the call.
        const int layerIndex = record.readOrZero<juce::int32>();
        const int slotIndex = record.readOrZero<juce::int32>();
        const auto type = (QFEffectType) record.readOrZero<juce::uint8>();
        result = layerEffect (layerIndex, slotIndex, type, record.readOrZero<juce::int64>());
    }
    else if (code == masterEffectCode)
    {
        const int slotIndex = record.readOrZero<juce::int32>();
        const auto type = (QFEffectType) record.readOrZero<juce::uint8>();
        result = masterEffect (slotIndex, type, record.readOrZero<juce::int64>());
    }
    else if (code == masterVolumeCode)
    {
        result = masterVolume();
    }

    // An empty block, one that ends inside a field, and indices past the state's four layers or
    // four slots name nothing.
    if (record.ranPastEnd() || ! result.has_value() || ! result->hasValidIndices())
        return std::nullopt;
    return result;
}

bool QFModulationDestDescriptor::hasValidIndices() const noexcept
{
    // Checks just the fields the kind uses, since the others hold unusedField. Negative values,
    // which a stored block can contain, fail as well.
    if (isOnLayer() && ! isIndex (layer, numLayers))
        return false;
    if ((kind == Kind::layerEffect || kind == Kind::masterEffect) && ! isIndex (slot, numSlots))
        return false;
    return true;
}

bool QFModulationDestDescriptor::isValid (const QFEffectSlotTypes& state) const
{
    // Has to come first, because the indices are passed on to the state below.
    if (! hasValidIndices())
        return false;

    if (kind == Kind::layerEffect)
        return state.getLayerSlotType (layer, slot) == effectType;
    if (kind == Kind::masterEffect)
        return state.getMasterSlotType (slot) == effectType;
    // Layer parameters and the master volume do not depend on what a slot holds, so valid indices
    // are enough.
    return true;
}
