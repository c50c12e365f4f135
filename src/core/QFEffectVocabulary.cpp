/*
 * Defines the tables that lead from an effect type to its name, parameter identifiers and hashes.
 * effectParameterIds() picks a table by type, and the table answers by index, with an empty text
 * or 0 when the index is out of range. The display names form a separate list with its own order,
 * so a position there does not match a position in an identifier table. Objects at namespace scope
 * are initialised from top to bottom, so each must stay below the ones it reads.
 */
#include "core/QFEffectVocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace QFEffectVocabulary
{
juce::int64 hashOfIdentifier (const juce::String& identifier)
{
    // Lower-casing first makes "EQ" and "eq" hash alike: 101 for the "e", then 101 x 101 + 113 =
    // 10314.
    return identifier.toLowerCase().hashCode64();
}

ParameterIdTable::ParameterIdTable (std::initializer_list<const char*> identifiers)
{
    // Identifiers first, then their hashes, so a State copies both and computes nothing.
    for (const auto* identifier : identifiers)
        ids.emplace_back (identifier);

    // One hash per identifier in the same order; getHash() relies on this, since it checks its
    // index against the number of ids.
    for (const auto& id : ids)
        hashes.push_back (hashOfIdentifier (id));
}

// A negative index gives the empty text too, so a "not found" value of -1 can be passed in.
juce::String ParameterIdTable::getId (int index) const
{
    return juce::isPositiveAndBelow (index, size()) ? ids[(size_t) index] : juce::String();
}

juce::int64 ParameterIdTable::getHash (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, size()) ? hashes[(size_t) index] : 0;
}

// The order must follow QFEffectType, whose numbers index this list: distortion is 5, and so is
// the position of "DISTORTION".
const juce::StringArray effectTypeNames { "EMPTY",  "REVERB", "DELAY", "EQ",         "FILTER",  "DISTORTION",
                                          "CHORUS", "PHASER", "LOFI",  "COMPRESSOR", "LIMITER", "NOISE" };

juce::String getEffectTypeName (int typeNumber)
{
    return effectTypeNames[typeNumber]; // StringArray gives the empty text out of range
}

const ParameterIdTable volumePanParameterIds { "volume", "pan" };
const ParameterIdTable noiseParameterIds { "type", "tune", "volume", "attack", "decay", "sustain", "release" };

namespace
{
// A lasting empty table, so that effectParameterIds() has something to return a reference to when
// a type has no parameters.
const ParameterIdTable noParameterIds {};

// Indexed by type number; the empty effect and the noise effect have no entry of their own here.
const ParameterIdTable effectTables[] = {
    {},
    { "preset", "dry_wet" },
    { "delay_time_left", "delay_rate_left", "delay_time_right", "delay_rate_right", "feedback", "spread", "sync",
      "dry_wet" },
    { "gain_1", "freq_1", "gain_2", "freq_2", "gain_3", "freq_3" },
    { "frequency", "resonance", "type" },
    { "drive", "dry_wet" },
    { "rate", "depth", "dry_wet" },
    { "rate", "depth", "centre_freq", "feedback", "dry_wet" },
    { "noise_amount", "bit", "rate", "dry_wet" },
    { "threshold", "ratio", "attack", "release", "dry_wet" },
    { "threshold", "release", "compensate_gain", "dry_wet" },
};
} // namespace

const ParameterIdTable& effectParameterIds (QFEffectType type)
{
    const auto number = (int) type;
    // Tested before the range check, because noise is 11 and effectTables ends at 10; without this
    // it would get the empty table.
    if (type == QFEffectType::noise)
        return noiseParameterIds;
    // The array has 11 entries, so 1 to 10 pass: distortion (5) gives "drive" and "dry_wet". Zero
    // and numbers beyond the types fall through.
    if (number > 0 && number < (int) std::size (effectTables))
        return effectTables[number];
    return noParameterIds;
}

// Has to stay above effectParameterDisplayNames, whose initialiser reads these strings; the other
// way round it would read strings not yet constructed.
const EffectParameterLabels effectParameterLabels {};

namespace
{
// The single space is the only one in the result, because the words themselves use underscores, as
// in "LIMITER COMPENSATE_GAIN".
juce::String join (const juce::String& effectWord, const juce::String& parameterWord)
{
    return effectWord + " " + parameterWord;
}

// The list does not mirror the identifier tables: the filter has a "DRY_WET" name here but no
// "dry_wet" identifier, and the equaliser lists its gains before its frequencies. Inserting a name
// shifts the position of each one after it.
juce::StringArray makeDisplayNames()
{
    const auto& l = effectParameterLabels;
    return {
        join (l.reverb, l.dryWet),

        join (l.delay, l.delayTimeLeft),
        join (l.delay, l.delayRateLeft),
        join (l.delay, l.delayTimeRight),
        join (l.delay, l.delayRateRight),
        join (l.delay, l.delayFeedback),
        join (l.delay, l.delaySpread),
        join (l.delay, l.delaySync),
        join (l.delay, l.dryWet),

        join (l.filter, l.filterFrequency),
        join (l.filter, l.filterResonance),
        join (l.filter, l.filterType),
        join (l.filter, l.dryWet),

        join (l.distortion, l.distortionDrive),
        join (l.distortion, l.dryWet),

        join (l.chorus, l.chorusRate),
        join (l.chorus, l.chorusDepth),
        join (l.chorus, l.dryWet),

        join (l.phaser, l.phaserRate),
        join (l.phaser, l.phaserDepth),
        join (l.phaser, l.phaserFrequency),
        join (l.phaser, l.phaserFeedback),
        join (l.phaser, l.phaserMix),
        join (l.phaser, l.dryWet),

        join (l.lofi, l.lofiNoise),
        join (l.lofi, l.lofiBit),
        join (l.lofi, l.lofiRate),
        join (l.lofi, l.dryWet),

        join (l.compressor, l.compressorThreshold),
        join (l.compressor, l.compressorRatio),
        join (l.compressor, l.compressorAttack),
        join (l.compressor, l.compressorRelease),
        join (l.compressor, l.dryWet),

        join (l.limiter, l.limiterThreshold),
        join (l.limiter, l.limiterRelease),
        join (l.limiter, l.limiterCompensateGain),
        join (l.limiter, l.dryWet),

        join (l.noise, l.noiseVolume),
        join (l.noise, l.noiseTune),
        join (l.noise, l.noiseAttack),
        join (l.noise, l.noiseDecay),
        join (l.noise, l.noiseSustain),
        join (l.noise, l.noiseRelease),
        join (l.noise, l.noiseNoise),
        join (l.noise, l.dryWet),

        join (l.eq, l.eqHighGain),
        join (l.eq, l.eqMidGain),
        join (l.eq, l.eqLowGain),
        join (l.eq, l.eqFrequency1),
        join (l.eq, l.eqFrequency2),
        join (l.eq, l.eqFrequency3),
        join (l.eq, l.dryWet),
    };
}

// The gain is 10 to the power of decibels / 20. JUCE returns 0 at -100 dB and below, which none of
// the constants here reaches.
float gainOfDecibels (float decibels)
{
    return juce::Decibels::decibelsToGain (decibels);
}
} // namespace

const juce::StringArray effectParameterDisplayNames = makeDisplayNames();

// As linear gains the range runs from about 0.063 to about 1.995, so unity gain is not at its
// middle.
const juce::Range<double> eqBandGainRange { juce::Decibels::decibelsToGain (-24.0),
                                            juce::Decibels::decibelsToGain (6.0) };
// 0 dB is a gain of 1, which leaves a band's level unchanged.
const float eqHighGainDefault = gainOfDecibels (0.0f);
const float eqMidGainDefault = gainOfDecibels (0.0f);
const float eqLowGainDefault = gainOfDecibels (0.0f);
// About 0.224 as a linear gain.
const float compressorThresholdDefault = gainOfDecibels (-13.0f);
// About 15.85, so the lower bound 1 / eqGainLimit is about 0.063, the same -24 dB at which
// eqBandGainRange starts.
const float eqGainLimit = gainOfDecibels (24.0f);
} // namespace QFEffectVocabulary
