#pragma once

#include "core/QFConstants.h"
#include "core/QFEffectType.h"

#include <juce_core/juce_core.h>

#include <optional>

class QFEffectSlotTypes;

/** Names what a modulation link drives: one of nine layer parameters, a parameter of an effect in
    a layer's or the master's effects stack, or the master volume.

    A plain value: copied into links, menus and list rows, compared (at most one link per
    destination), and stored in documents as the base-64 text of a short byte block. An effect
    destination records the effect type its slot held when it was made, so that a link never lands
    on the parameter of another effect that happens to carry the same parameter hash. */
class QFModulationDestDescriptor
{
public:
    enum class Kind : juce::uint8
    {
        layerVolume = 0,
        layerPan = 1,
        layerTranspose = 2,
        layerOctave = 3,
        layerFineTune = 4,
        layerAttack = 5,
        layerDecay = 6,
        layerSustain = 7,
        layerRelease = 8,
        layerEffect = 9,
        masterEffect = 10,
        masterVolume = 11,
    };

    static constexpr int numLayers = QFConstants::numLayers;
    static constexpr int numSlots = 4;
    /** What a field that the kind does not use holds (so copies and read-back forms compare equal). */
    static constexpr int unusedField = -1;

    /** kind must be one of the nine layer parameters (layerVolume .. layerRelease). */
    static QFModulationDestDescriptor layerParameter (Kind kind, int layer);
    static QFModulationDestDescriptor layerEffect (int layer, int slot, QFEffectType type, juce::int64 parameterHash);
    static QFModulationDestDescriptor masterEffect (int slot, QFEffectType type, juce::int64 parameterHash);
    static QFModulationDestDescriptor masterVolume();

    Kind getKind() const noexcept { return kind; }
    /** Layer volume .. layer release: a parameter of the layer itself or of its volume/pan stage. */
    bool isLayerParameter() const noexcept;
    /** Every kind that lies on one layer (the nine layer parameters and the layer effects). */
    bool isOnLayer() const noexcept;

    int getLayer() const noexcept { return layer; }
    int getSlot() const noexcept { return slot; }
    QFEffectType getEffectType() const noexcept { return effectType; }
    juce::int64 getParameterHash() const noexcept { return parameterHash; }

    /** Equal kinds whose fields are equal; the effect type counts. */
    bool operator== (const QFModulationDestDescriptor& other) const noexcept;
    bool operator!= (const QFModulationDestDescriptor& other) const noexcept { return ! (*this == other); }

    /** "Layer 1 Volume" .. "Layer 1 Release", "Layer 1 FX 2 Parameter", "Master FX 2 Parameter",
        "Master Volume". */
    juce::String getName() const;

    /** The stored form (the "dest" attribute of a link). */
    juce::String toString() const;
    /** Empty for text that is not a byte block, an unknown code, a block too short for its code's
        fields, or a layer or slot outside 0..3. Bytes after the last field are ignored. */
    static std::optional<QFModulationDestDescriptor> fromString (const juce::String& text);

    /** True when the layer and the slot, where the kind has them, lie within 0..3. Only descriptors
        made in code can fail this: stored ones are refused when read. */
    bool hasValidIndices() const noexcept;

    /** An effect destination is valid while its slot holds an effect of the recorded type; any
        destination whose layer or slot lies outside the state is not. Message thread. */
    bool isValid (const QFEffectSlotTypes& state) const;

private:
    QFModulationDestDescriptor (Kind kind, int layer, int slot, QFEffectType type, juce::int64 hash) noexcept;

    Kind kind;
    int layer;
    int slot;
    QFEffectType effectType;
    juce::int64 parameterHash;
};
