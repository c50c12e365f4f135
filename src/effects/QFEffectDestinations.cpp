/*
 * Turns the written name of a modulation destination into a descriptor, and builds descriptors for
 * effect parameters from their parts. parseDestDescriptor takes the number at the end of the name,
 * looks for a layer target, and failing that reads the token before the number as a layer or the
 * master stack and searches the effect parameters. Numbers count from 1 in names and from 0 in
 * descriptors. A name that does not fit gives no descriptor.
 */
#include "effects/QFEffectDestinations.h"

#include "core/QFEffectVocabulary.h"

namespace
{
using Kind = QFModulationDestDescriptor::Kind;

// Pairs a piece of text, searched for anywhere in a destination name, with the kind of layer
// parameter it selects.
struct LayerTarget
{
    const char* name;
    Kind kind;
};

/** Layer target names in the order they are tested ("FINE" before "OCTAVE"). */
const LayerTarget layerTargets[] = {
    { "VOLUME LAYER", Kind::layerVolume },       { "PAN LAYER", Kind::layerPan },
    { "TRANSPOSE LAYER", Kind::layerTranspose }, { "FINE LAYER", Kind::layerFineTune },
    { "OCTAVE LAYER", Kind::layerOctave },       { "ATTACK LAYER", Kind::layerAttack },
    { "DECAY LAYER", Kind::layerDecay },         { "SUSTAIN LAYER", Kind::layerSustain },
    { "RELEASE LAYER", Kind::layerRelease },
};

// Links a display name to an effect type and parameter id. The type is needed beside the id
// because ids such as "dry_wet" and "rate" occur in several effects.
struct EffectParameterName
{
    const char* displayName;
    QFEffectType type;
    const char* parameterId;
};

/** The effect parameter display names that name a parameter, in the order they are tested, with
    the id each stands for. The dry/wet names of the filter, noise and equaliser and the phaser's
    "MIX" name no parameter and are left out. */
const EffectParameterName effectParameterNames[] = {
    { "REVERB DRY_WET", QFEffectType::reverb, "dry_wet" },
    { "DELAY TIME_LEFT", QFEffectType::delay, "delay_time_left" },
    { "DELAY RATE_LEFT", QFEffectType::delay, "delay_rate_left" },
    { "DELAY TIME_RIGHT", QFEffectType::delay, "delay_time_right" },
    { "DELAY RATE_RIGHT", QFEffectType::delay, "delay_rate_right" },
    { "DELAY FEEDBACK", QFEffectType::delay, "feedback" },
    { "DELAY SPREAD", QFEffectType::delay, "spread" },
    { "DELAY SYNC", QFEffectType::delay, "sync" },
    { "DELAY DRY_WET", QFEffectType::delay, "dry_wet" },
    { "FILTER FREQUENCY", QFEffectType::filter, "frequency" },
    { "FILTER RESONANCE", QFEffectType::filter, "resonance" },
    { "FILTER TYPE", QFEffectType::filter, "type" },
    { "DISTORTION DRIVE", QFEffectType::distortion, "drive" },
    { "DISTORTION DRY_WET", QFEffectType::distortion, "dry_wet" },
    { "CHORUS RATE", QFEffectType::chorus, "rate" },
    { "CHORUS DEPTH", QFEffectType::chorus, "depth" },
    { "CHORUS DRY_WET", QFEffectType::chorus, "dry_wet" },
    { "PHASER RATE", QFEffectType::phaser, "rate" },
    { "PHASER DEPTH", QFEffectType::phaser, "depth" },
    { "PHASER FREQUENCY", QFEffectType::phaser, "centre_freq" },
    { "PHASER FEEDBACK", QFEffectType::phaser, "feedback" },
    { "PHASER DRY_WET", QFEffectType::phaser, "dry_wet" },
    { "LOFI NOISE", QFEffectType::lofi, "noise_amount" },
    { "LOFI BIT", QFEffectType::lofi, "bit" },
    { "LOFI RATE", QFEffectType::lofi, "rate" },
    { "LOFI DRY_WET", QFEffectType::lofi, "dry_wet" },
    { "COMPRESSOR THRESHOLD", QFEffectType::compressor, "threshold" },
    { "COMPRESSOR RATIO", QFEffectType::compressor, "ratio" },
    { "COMPRESSOR ATTACK", QFEffectType::compressor, "attack" },
    { "COMPRESSOR RELEASE", QFEffectType::compressor, "release" },
    { "COMPRESSOR DRY_WET", QFEffectType::compressor, "dry_wet" },
    { "LIMITER THRESHOLD", QFEffectType::limiter, "threshold" },
    { "LIMITER RELEASE", QFEffectType::limiter, "release" },
    { "LIMITER COMPENSATE_GAIN", QFEffectType::limiter, "compensate_gain" },
    { "LIMITER DRY_WET", QFEffectType::limiter, "dry_wet" },
    { "NOISE VOLUME", QFEffectType::noise, "volume" },
    { "NOISE TUNE", QFEffectType::noise, "tune" },
    { "NOISE ATTACK", QFEffectType::noise, "attack" },
    { "NOISE DECAY", QFEffectType::noise, "decay" },
    { "NOISE SUSTAIN", QFEffectType::noise, "sustain" },
    { "NOISE RELEASE", QFEffectType::noise, "release" },
    { "NOISE NOISE", QFEffectType::noise, "type" },
    { "EQ HIGH_GAIN", QFEffectType::eq, "gain_1" },
    { "EQ MID_GAIN", QFEffectType::eq, "gain_2" },
    { "EQ LOW_GAIN", QFEffectType::eq, "gain_3" },
    { "EQ FREQUENCY_1", QFEffectType::eq, "freq_1" },
    { "EQ FREQUENCY_2", QFEffectType::eq, "freq_2" },
    { "EQ FREQUENCY_3", QFEffectType::eq, "freq_3" },
};

// Compared with case, so "MASTER" is not accepted.
constexpr const char* masterWord = "master";
// The same range serves layers and slots.
constexpr int firstNumber = 1;
constexpr int lastNumber = 4;

/** The value of "1" .. "4", or nothing for any other token. */
std::optional<int> numberToken (const juce::String& token)
{
    // Compares text instead of converting it, so "01", "2nd" and an empty token are refused, where
    // a numeric conversion would let some of them through.
    for (int number = firstNumber; number <= lastNumber; ++number)
        if (token == juce::String (number))
            return number;
    return std::nullopt;
}

// Returns the first entry whose display name occurs in the given name, with case respected, or
// null if there is none. The pointer leads into the constant table, so the caller must not free
// it.
const EffectParameterName* findEffectParameter (const juce::String& name)
{
    for (const auto& entry : effectParameterNames)
        if (name.contains (entry.displayName))
            return &entry;
    return nullptr;
}
} // namespace

// layer and slot count from 0. The descriptor carries a hash of the id and not its text, so the id
// must be spelled exactly as the effect's own parameter id for the two to match.
QFModulationDestDescriptor makeEffectDestDescriptor (int layer, int slot, QFEffectType type,
                                                     const juce::String& parameterId)
{
    return QFModulationDestDescriptor::layerEffect (layer, slot, type,
                                                    QFEffectVocabulary::hashOfIdentifier (parameterId));
}

// Works like the layer form, but the master stack has no layer to name.
QFModulationDestDescriptor makeMasterEffectDestDescriptor (int slot, QFEffectType type, const juce::String& parameterId)
{
    return QFModulationDestDescriptor::masterEffect (slot, type, QFEffectVocabulary::hashOfIdentifier (parameterId));
}

std::optional<QFModulationDestDescriptor> parseDestDescriptor (const juce::String& name)
{
    // Every blank is a separator, so a trailing blank leaves an empty last token.
    juce::StringArray tokens;
    // Brackets vanish without leaving a blank: "DELAY FEEDBACK (2 3)" ends in the tokens 2 and 3,
    // while "(2)(3)" would merge into 23 and be refused.
    tokens.addTokens (name.removeCharacters ("()"), " \t\r\n", "\"");

    // An empty name has no tokens; the index of -1 then yields an empty string, which is not a
    // number.
    const auto last = numberToken (tokens[tokens.size() - 1]);
    if (! last.has_value())
        return std::nullopt;

    // Layer targets come first because they need only the final number, here the layer: "VOLUME
    // LAYER 3" gives layer index 2. The effect branch below reads that same number as a slot.
    for (const auto& target : layerTargets)
        if (name.contains (target.name))
            return QFModulationDestDescriptor::layerParameter (target.kind, *last - 1);

    // An effect destination needs a token before the slot number.
    if (tokens.size() < 2)
        return std::nullopt;

    const auto& layerToken = tokens[tokens.size() - 2];
    const auto layer = numberToken (layerToken);
    // An empty layer from here on can only mean the master stack, which the final choice relies
    // on.
    if (! layer.has_value() && layerToken != masterWord)
        return std::nullopt;

    const auto* parameter = findEffectParameter (name);
    // Covers names left out of the table, such as "PHASER MIX".
    if (parameter == nullptr)
        return std::nullopt;

    const int slot = *last - 1;
    // "DELAY FEEDBACK (2 3)" arrives here with layer 2 and slot 3 and gives indexes 1 and 2;
    // "DELAY SYNC master 2" skips this and gives master slot index 1.
    if (layer.has_value())
        return makeEffectDestDescriptor (*layer - 1, slot, parameter->type, parameter->parameterId);
    return makeMasterEffectDestDescriptor (slot, parameter->type, parameter->parameterId);
}
