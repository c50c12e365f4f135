/*
 * Declares a compressor effect with a dry/wet blend. The parameter table holds names, ranges and
 * defaults, State attaches them to the compressor's effect type, and the base class receives that
 * State on construction. The processing members hold only what the audio needs between calls and
 * take their settings from the State, which makes it the place to change a value. prepare must
 * come before process.
 */
#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFPreparedBlocks.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterSet.h"

#include <juce_dsp/juce_dsp.h>

namespace QFEffects
{
/** Compressor: the framework's compressor with threshold, ratio, attack and release from its
    State, blended with the dry signal. */
class QFCompressor : public QFEffectBase
{
public:
    /** The threshold is a linear amplitude, -20 .. 0 dB. */
    static constexpr float minThreshold = 0.1f;
    static constexpr float maxThreshold = 1.0f;
    // A ratio of 1 leaves levels above the threshold as they are, so the lowest setting does not
    // compress.
    static constexpr float minRatio = 1.0f;
    // At 20, a level 20 dB over the threshold comes out 1 dB over it.
    static constexpr float maxRatio = 20.0f;
    // At 2, a level 10 dB over the threshold comes out 5 dB over it.
    static constexpr float defaultRatio = 2.0f;
    // Attack and release share this time range; only their defaults differ.
    static constexpr float minTimeMs = 0.1f;
    static constexpr float maxTimeMs = 1000.0f;
    static constexpr float defaultAttackMs = 2.0f;
    static constexpr float defaultReleaseMs = 300.0f;
    // Fully wet: the dry signal is not heard until the user lowers the mix.
    static constexpr float defaultDryWet = 1.0f;
    /** Thresholds at or below this level (a threshold of 0 included) act at this level. */
    static constexpr float thresholdFloorDb = -100.0f;

    struct Parameters : QFParameterSet<Parameters>
    {
        // A function-local static, created on the first call and then shared by all compressors.
        // The strings are the names for the stored form, so renaming one affects saved data, not
        // just the code.
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                // -13 dB, where the panel's threshold control also returns to.
                QFParameterField { &Parameters::threshold,
                                   { "THRESHOLD", Form::shortestReal, minThreshold, maxThreshold,
                                     QFEffectVocabulary::compressorThresholdDefault } },
                QFParameterField { &Parameters::ratio,
                                   { "RATIO", Form::shortestReal, minRatio, maxRatio, defaultRatio } },
                QFParameterField { &Parameters::attack,
                                   { "ATTACK", Form::shortestReal, minTimeMs, maxTimeMs, defaultAttackMs } },
                QFParameterField { &Parameters::release,
                                   { "RELEASE", Form::shortestReal, minTimeMs, maxTimeMs, defaultReleaseMs } },
                QFParameterField { &Parameters::dryWet, { "DRY_WET", Form::shortestReal, 0.0f, 1.0f, defaultDryWet } },
            };
            return fields;
        }

        // The member pointer given to declared must match the one in the member's own table entry,
        // or the parameter would get another one's declaration.
        QFParameterRanged<float> threshold = declared (&Parameters::threshold);
        QFParameterRanged<float> ratio = declared (&Parameters::ratio);
        QFParameterRanged<float> attack = declared (&Parameters::attack);
        QFParameterRanged<float> release = declared (&Parameters::release);
        QFParameterRangedNorm<float> dryWet = declared (&Parameters::dryWet);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        // The identifiers come from the shared vocabulary for the same effect type that getType
        // reports, so the two have to change together.
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::compressor)) {}
        juce::String getName() const override { return "Compressor"; }
        QFEffectType getType() const override { return QFEffectType::compressor; }
    };

    explicit QFCompressor (QFPlayhead* playhead);

    // An unchecked cast: it holds because the constructor creates exactly this State for the base.
    State& getCompressorState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    // Does no more than reset, so the prepared processors stay in place.
    void release() override { reset(); }
    /** Clears the envelope and the mixer. */
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    void applyCurrentSettings();
    // The wet share limited to 0..1, used by prepare and process alike.
    float currentDryWet();

    struct Processing
    {
        juce::dsp::Compressor<float> compressor;
        // Keeps the dry copy of a block between pushDrySamples and mixWetSamples, so the two calls
        // belong together for each block.
        juce::dsp::DryWetMixer<float> mixer;
    };
    Processing processing;
    // Supplies the processing spec in prepare and hands out the buffer as audio blocks in process.
    QFPreparedBlocks blocks;
};
} // namespace QFEffects
