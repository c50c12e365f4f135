#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFPreparedBlocks.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"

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
    static constexpr float minRatio = 1.0f;
    static constexpr float maxRatio = 20.0f;
    static constexpr float defaultRatio = 2.0f;
    static constexpr float minTimeMs = 0.1f;
    static constexpr float maxTimeMs = 1000.0f;
    static constexpr float defaultAttackMs = 2.0f;
    static constexpr float defaultReleaseMs = 300.0f;
    static constexpr float defaultDryWet = 1.0f;
    /** Thresholds at or below this level (a threshold of 0 included) act at this level. */
    static constexpr float thresholdFloorDb = -100.0f;

    struct Parameters
    {
        // -13 dB, where the panel's threshold control also returns to.
        QFParameterRanged<float> threshold { (QFEffectVocabulary::compressorThresholdDefault - minThreshold)
                                                 / (maxThreshold - minThreshold),
                                             minThreshold, maxThreshold };
        QFParameterRanged<float> ratio { (defaultRatio - minRatio) / (maxRatio - minRatio), minRatio, maxRatio };
        QFParameterRanged<float> attack { (defaultAttackMs - minTimeMs) / (maxTimeMs - minTimeMs), minTimeMs,
                                          maxTimeMs };
        QFParameterRanged<float> release { (defaultReleaseMs - minTimeMs) / (maxTimeMs - minTimeMs), minTimeMs,
                                           maxTimeMs };
        QFParameterRangedNorm<float> dryWet { defaultDryWet };
    };

    class State : public Parameters, public QFEffectStateBase
    {
    public:
        static constexpr const char* thresholdKey = "THRESHOLD";
        static constexpr const char* ratioKey = "RATIO";
        static constexpr const char* attackKey = "ATTACK";
        static constexpr const char* releaseKey = "RELEASE";
        static constexpr const char* dryWetKey = "DRY_WET";

        State();
        juce::String getName() const override { return "Compressor"; }
        QFEffectType getType() const override { return QFEffectType::compressor; }

        void saveToXml (juce::XmlElement& element) const override;
        /** Reads every stored key; a missing one takes the value of a new compressor. */
        void loadFromXml (const juce::XmlElement& element) override;
    };

    explicit QFCompressor (QFPlayhead* playhead);

    State& getCompressorState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    /** Clears the envelope and the mixer. */
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    void applyCurrentSettings();
    float currentDryWet();

    struct Processing
    {
        juce::dsp::Compressor<float> compressor;
        juce::dsp::DryWetMixer<float> mixer;
    };
    Processing processing;
    QFPreparedBlocks blocks;
};
} // namespace QFEffects
