#pragma once

#include "core/QFEffectType.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

/** The names of the effects: upper-case type names, upper-case parameter labels with the
    "<EFFECT> <PARAM>" display names joined from them, the lower-case parameter identifiers with
    their 64-bit hashes, and the gain constants that the equaliser and compressor read.
    All of it is built once at load, before any instance exists, and read-only afterwards, so any
    thread (the audio thread included) may read it without a lock. */
namespace QFEffectVocabulary
{
/** The 64-bit hash of an identifier: h = h x 101 + code point over the lower-cased text. */
juce::int64 hashOfIdentifier (const juce::String& identifier);

/** The parameter identifiers of one effect (or of the volume/pan stage), with their hashes. */
class ParameterIdTable
{
public:
    ParameterIdTable (std::initializer_list<const char*> identifiers);

    int size() const noexcept { return (int) ids.size(); }
    /** The identifier at index, or the empty text past the table. */
    juce::String getId (int index) const;
    /** The hash at index, or 0 past the table. */
    juce::int64 getHash (int index) const noexcept;

private:
    std::vector<juce::String> ids;
    std::vector<juce::int64> hashes;
};

/** "EMPTY", "REVERB", ... "NOISE", at the positions of the type numbers. */
extern const juce::StringArray effectTypeNames;
/** The name of a type number, or the empty text outside 0..11. */
juce::String getEffectTypeName (int typeNumber);

extern const ParameterIdTable volumePanParameterIds;
extern const ParameterIdTable noiseParameterIds;
/** The identifier table of an effect type: the effect tables for 1..10, noiseParameterIds for 11,
    and an empty table for the empty effect and anything outside the types. */
const ParameterIdTable& effectParameterIds (QFEffectType type);

/** The upper-case words that title effect controls; equal words under different effects are
    separate constants. */
struct EffectParameterLabels
{
    const juce::String dryWet { "DRY_WET" };

    const juce::String reverb { "REVERB" };

    const juce::String chorus { "CHORUS" };
    const juce::String chorusDepth { "DEPTH" };
    const juce::String chorusRate { "RATE" };

    const juce::String phaser { "PHASER" };
    const juce::String phaserRate { "RATE" };
    const juce::String phaserDepth { "DEPTH" };
    const juce::String phaserFrequency { "FREQUENCY" };
    const juce::String phaserFeedback { "FEEDBACK" };
    const juce::String phaserMix { "MIX" };

    const juce::String delay { "DELAY" };
    const juce::String delayTimeLeft { "TIME_LEFT" };
    const juce::String delayRateLeft { "RATE_LEFT" };
    const juce::String delayTimeRight { "TIME_RIGHT" };
    const juce::String delayRateRight { "RATE_RIGHT" };
    const juce::String delayFeedback { "FEEDBACK" };
    const juce::String delaySync { "SYNC" };
    const juce::String delaySpread { "SPREAD" };

    const juce::String filter { "FILTER" };
    const juce::String filterFrequency { "FREQUENCY" };
    const juce::String filterResonance { "RESONANCE" };
    const juce::String filterType { "TYPE" };

    const juce::String distortion { "DISTORTION" };
    const juce::String distortionDrive { "DRIVE" };

    const juce::String lofi { "LOFI" };
    const juce::String lofiNoise { "NOISE" };
    const juce::String lofiBit { "BIT" };
    const juce::String lofiRate { "RATE" };

    const juce::String limiter { "LIMITER" };
    const juce::String limiterThreshold { "THRESHOLD" };
    const juce::String limiterRelease { "RELEASE" };
    const juce::String limiterCompensateGain { "COMPENSATE_GAIN" };

    const juce::String compressor { "COMPRESSOR" };
    const juce::String compressorThreshold { "THRESHOLD" };
    const juce::String compressorRatio { "RATIO" };
    const juce::String compressorAttack { "ATTACK" };
    const juce::String compressorRelease { "RELEASE" };

    const juce::String eq { "EQ" };
    const juce::String eqHighGain { "HIGH_GAIN" };
    const juce::String eqFrequency1 { "FREQUENCY_1" };
    const juce::String eqMidGain { "MID_GAIN" };
    const juce::String eqFrequency2 { "FREQUENCY_2" };
    const juce::String eqLowGain { "LOW_GAIN" };
    const juce::String eqFrequency3 { "FREQUENCY_3" };

    const juce::String noise { "NOISE" };
    const juce::String noiseVolume { "VOLUME" };
    const juce::String noiseTune { "TUNE" };
    const juce::String noiseAttack { "ATTACK" };
    const juce::String noiseDecay { "DECAY" };
    const juce::String noiseSustain { "SUSTAIN" };
    const juce::String noiseRelease { "RELEASE" };
    const juce::String noiseNoise { "NOISE" };
};

extern const EffectParameterLabels effectParameterLabels;

/** The 52 "<EFFECT> <PARAM>" names of effect-parameter modulation destinations, in their fixed
    order (made after the labels). */
extern const juce::StringArray effectParameterDisplayNames;

/** Band gains of the equaliser panel: -24 dB .. +6 dB as linear gains. */
extern const juce::Range<double> eqBandGainRange;
extern const float eqHighGainDefault;
extern const float eqMidGainDefault;
extern const float eqLowGainDefault;
/** -13 dB as a linear gain: where the compressor threshold returns on double-click. */
extern const float compressorThresholdDefault;
/** +24 dB: each equaliser band gain factor stays within 1 / eqGainLimit .. eqGainLimit. */
extern const float eqGainLimit;
} // namespace QFEffectVocabulary
