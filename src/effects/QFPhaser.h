#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFPreparedBlocks.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterRangedUnit.h"

#include <juce_dsp/juce_dsp.h>

namespace QFEffects
{
/** Phaser: the framework's six-stage phaser with rate, depth, centre frequency, feedback and mix
    from its State. */
class QFPhaser : public QFEffectBase
{
public:
    static constexpr float minRateHz = 0.1f;
    static constexpr float maxRateHz = 99.0f;
    static constexpr float defaultRateHz = 2.0f;
    static constexpr float defaultDepth = 0.5f;
    /** The processor maps the centre logarithmically between 20 Hz and min (20 kHz, 0.49 x rate);
        the range below 20 Hz reaches it as it is. */
    static constexpr float minCentreHz = 1.0f;
    static constexpr float maxCentreHz = 99.0f;
    static constexpr float defaultCentreHz = 25.0f;
    static constexpr float defaultFeedback = 0.5f;
    static constexpr float defaultDryWet = 0.75f;

    struct Parameters
    {
        QFParameterRanged<float> rate { (defaultRateHz - minRateHz) / (maxRateHz - minRateHz), minRateHz, maxRateHz };
        QFParameterRangedNorm<float> depth { defaultDepth };
        QFParameterRanged<float> centreFrequency { (defaultCentreHz - minCentreHz) / (maxCentreHz - minCentreHz),
                                                   minCentreHz, maxCentreHz };
        QFParameterRangedUnit<float> feedback { (defaultFeedback + 1.0f) / 2.0f };
        QFParameterRangedNorm<float> dryWet { defaultDryWet };
    };

    class State : public Parameters, public QFEffectStateBase
    {
    public:
        static constexpr const char* rateKey = "RATE";
        static constexpr const char* depthKey = "DEPTH";
        static constexpr const char* centreFrequencyKey = "FREQUENCY";
        static constexpr const char* feedbackKey = "FEEDBACK";
        static constexpr const char* dryWetKey = "DRY_WET";

        State();
        juce::String getName() const override { return "Phaser"; }
        QFEffectType getType() const override { return QFEffectType::phaser; }

        void saveToXml (juce::XmlElement& element) const override;
        /** Reads every stored key; a missing one takes the value of a new phaser. */
        void loadFromXml (const juce::XmlElement& element) override;
    };

    explicit QFPhaser (QFPlayhead* playhead);

    State& getPhaserState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    void reset() override { phaser.reset(); }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    /** In this order: the centre frequency needs the processor to know the sample rate. */
    void applyCurrentSettings();

    juce::dsp::Phaser<float> phaser;
    QFPreparedBlocks blocks;
};
} // namespace QFEffects
