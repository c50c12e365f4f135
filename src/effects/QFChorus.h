#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFPreparedBlocks.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"

#include <juce_dsp/juce_dsp.h>

namespace QFEffects
{
/** Chorus: the framework's chorus with a fixed short centre delay and feedback, and rate, depth and
    mix from its State. */
class QFChorus : public QFEffectBase
{
public:
    static constexpr float minRateHz = 0.1f;
    static constexpr float maxRateHz = 99.0f;
    static constexpr float defaultRateHz = 2.0f;
    static constexpr float defaultDepth = 0.02f;
    static constexpr float defaultDryWet = 0.75f;
    static constexpr float fixedCentreDelayMs = 1.0f;
    static constexpr float fixedFeedback = 0.45f;

    struct Parameters
    {
        QFParameterRanged<float> rate { (defaultRateHz - minRateHz) / (maxRateHz - minRateHz), minRateHz, maxRateHz };
        QFParameterRangedNorm<float> depth { defaultDepth };
        QFParameterRangedNorm<float> dryWet { defaultDryWet };
    };

    class State : public Parameters, public QFEffectStateBase
    {
    public:
        static constexpr const char* rateKey = "RATE";
        static constexpr const char* depthKey = "DEPTH";
        static constexpr const char* dryWetKey = "DRY_WET";

        State();
        juce::String getName() const override { return "Chorus"; }
        QFEffectType getType() const override { return QFEffectType::chorus; }

        void saveToXml (juce::XmlElement& element) const override;
        /** Reads every stored key; a missing one takes the value of a new chorus. */
        void loadFromXml (const juce::XmlElement& element) override;
    };

    explicit QFChorus (QFPlayhead* playhead);

    State& getChorusState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    void reset() override { chorus.reset(); }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    void applyCurrentSettings();

    juce::dsp::Chorus<float> chorus;
    QFPreparedBlocks blocks;
};
} // namespace QFEffects
