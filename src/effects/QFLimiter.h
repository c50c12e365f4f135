#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFPreparedBlocks.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterSet.h"

#include <juce_dsp/juce_dsp.h>

namespace QFEffects
{
/** Limiter: the framework's limiter (two compressor stages, a level that brings the threshold to
    full scale, then clipping to -1 .. 1). With gain compensation off the limited signal is scaled
    back down by the threshold, so it peaks at the threshold instead of at full scale. */
class QFLimiter : public QFEffectBase
{
public:
    static constexpr float defaultThreshold = 1.0f; // 0 dB, a linear amplitude
    static constexpr float minReleaseMs = 0.1f;
    static constexpr float maxReleaseMs = 1000.0f;
    static constexpr float defaultReleaseMs = 100.0f;
    static constexpr bool defaultCompensateGain = true;
    static constexpr float defaultDryWet = 1.0f;
    /** The threshold in decibels goes no lower than this; a threshold of 0 or less acts here. */
    static constexpr float thresholdFloorDb = -100.0f;

    struct Parameters : QFParameterSet<Parameters>
    {
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                QFParameterField { &Parameters::threshold,
                                   { "THRESHOLD", Form::shortestReal, 0.0f, 1.0f, defaultThreshold } },
                QFParameterField { &Parameters::release,
                                   { "RELEASE", Form::shortestReal, minReleaseMs, maxReleaseMs, defaultReleaseMs } },
                QFParameterField {
                    &Parameters::compensateGain,
                    { "COMPENSATE_GAIN", Form::onOff, 0.0f, 1.0f, defaultCompensateGain ? 1.0f : 0.0f } },
                QFParameterField { &Parameters::dryWet, { "DRY_WET", Form::shortestReal, 0.0f, 1.0f, defaultDryWet } },
            };
            return fields;
        }

        QFParameterRangedNorm<float> threshold = declared (&Parameters::threshold);
        QFParameterRanged<float> release = declared (&Parameters::release);
        QFParameterBool compensateGain = declared (&Parameters::compensateGain);
        /** Stored, read and modulated like every dry/wet, but the limiter stays fully wet: a dry
            share would let the peaks past the ceiling. */
        QFParameterRangedNorm<float> dryWet = declared (&Parameters::dryWet);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::limiter)) {}
        juce::String getName() const override { return "Limiter"; }
        QFEffectType getType() const override { return QFEffectType::limiter; }
    };

    explicit QFLimiter (QFPlayhead* playhead);

    State& getLimiterState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** 20 log10 (threshold), not below thresholdFloorDb. */
    static float thresholdDecibels (float threshold);

private:
    void applyCurrentSettings();

    struct Processing
    {
        juce::dsp::Limiter<float> limiter;
        juce::dsp::Gain<float> gain; // no ramp: the scale follows the threshold at once
    };
    Processing processing;
    QFPreparedBlocks blocks;
};
} // namespace QFEffects
