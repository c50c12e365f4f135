#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Names what drives a modulation link: a MIDI controller, one of the state's four modulation
    engines, one of the five per-note MPE values, or a macro knob.

    A plain value: copied into links, menus and list rows, compared, and stored in documents as the
    base-64 text of a short byte block (a code byte, then the kind's integers, little-endian). */
class QFModulationSourceDescriptor
{
public:
    enum class Kind : juce::uint8
    {
        cc = 0,
        engine = 1,
        mpeStrike = 2,
        mpeLift = 3,
        mpeBend = 4,
        mpePressure = 5,
        mpeTimbre = 6,
        macroKnob = 7,
    };

    static constexpr int numEngines = 4;
    /** What an integer that the kind does not use holds (so copies and read-back forms compare equal). */
    static constexpr int unusedField = -1;

    /** A controller number and the MIDI channel it was learned on (0 in links of older documents). */
    static QFModulationSourceDescriptor cc (int ccNumber, int channel);
    static QFModulationSourceDescriptor engine (int engineIndex);
    /** kind must be one of the five MPE kinds. */
    static QFModulationSourceDescriptor mpe (Kind kind);
    static QFModulationSourceDescriptor macroKnob (int macroIndex);

    Kind getKind() const noexcept { return kind; }
    /** Strike, lift, bend, pressure or timbre: one source per sounding MPE voice, not per state. */
    bool isMPE() const noexcept;

    int getCCNumber() const noexcept { return kind == Kind::cc ? first : unusedField; }
    int getChannel() const noexcept { return kind == Kind::cc ? second : unusedField; }
    int getEngineIndex() const noexcept { return kind == Kind::engine ? first : unusedField; }
    int getMacroIndex() const noexcept { return kind == Kind::macroKnob ? first : unusedField; }

    /** Equal kinds with equal fields (a controller's channel counts). */
    bool operator== (const QFModulationSourceDescriptor& other) const noexcept;
    bool operator!= (const QFModulationSourceDescriptor& other) const noexcept { return ! (*this == other); }

    /** "CC 1", "Modulation Engine 1", "MPE Strike" .. "MPE Timbre", "Macro Knob 0". */
    juce::String getName() const;

    /** The stored form (the "source" attribute of a link). */
    juce::String toString() const;
    /** Empty for text that is not a byte block, an unknown code, a block too short for its code's
        fields, or an engine index outside 0..3. Bytes after the last field are ignored. */
    static std::optional<QFModulationSourceDescriptor> fromString (const juce::String& text);

private:
    QFModulationSourceDescriptor (Kind kind, int first, int second) noexcept;

    Kind kind;
    int first;
    int second;
};
