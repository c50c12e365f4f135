#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterSet.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace QFEffects
{
/** Effect type EQ: three peaking filters in series (high, middle and low band), each with its
    own linear gain factor and centre frequency. */
class QFEqualiser : public QFEffectBase
{
public:
    static constexpr int numBands = 3;
    static constexpr float unityGain = 1.0f;
    static constexpr float highMinHz = 6000.0f, highMaxHz = 20000.0f, highDefaultHz = 20000.0f;
    static constexpr float midMinHz = 600.0f, midMaxHz = 6000.0f, midDefaultHz = 2000.0f;
    static constexpr float lowMinHz = 20.0f, lowMaxHz = 600.0f, lowDefaultHz = 200.0f;
    /** Every band's frequency stays within this range (and below half the sample rate). */
    static constexpr float lowestHz = 20.0f, highestHz = 20000.0f;
    /** So broad that each band reaches far beyond its own range. */
    static constexpr float bandQ = 0.01f;
    static constexpr double rampSeconds = 0.0005;

    struct Parameters : QFParameterSet<Parameters>
    {
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const auto minGain = (float) QFEffectVocabulary::eqBandGainRange.getStart();
            static const auto maxGain = (float) QFEffectVocabulary::eqBandGainRange.getEnd();
            static const QFParameterTable fields {
                QFParameterField { &Parameters::gain1, { "HIGH_GAIN", Form::decimal, minGain, maxGain, unityGain } },
                QFParameterField { &Parameters::freq1,
                                   { "FREQUENCY_1", Form::decimal, highMinHz, highMaxHz, highDefaultHz } },
                QFParameterField { &Parameters::gain2, { "MID_GAIN", Form::decimal, minGain, maxGain, unityGain } },
                QFParameterField { &Parameters::freq2,
                                   { "FREQUENCY_2", Form::decimal, midMinHz, midMaxHz, midDefaultHz } },
                QFParameterField { &Parameters::gain3, { "LOW_GAIN", Form::decimal, minGain, maxGain, unityGain } },
                QFParameterField { &Parameters::freq3,
                                   { "FREQUENCY_3", Form::decimal, lowMinHz, lowMaxHz, lowDefaultHz } },
            };
            return fields;
        }

        QFParameterRanged<float> gain1 = declared (&Parameters::gain1);
        QFParameterRanged<float> freq1 = declared (&Parameters::freq1);
        QFParameterRanged<float> gain2 = declared (&Parameters::gain2);
        QFParameterRanged<float> freq2 = declared (&Parameters::freq2);
        QFParameterRanged<float> gain3 = declared (&Parameters::gain3);
        QFParameterRanged<float> freq3 = declared (&Parameters::freq3);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::eq)) {}
        juce::String getName() const override { return "EQ"; }
        QFEffectType getType() const override { return QFEffectType::eq; }

        /** The three frequencies first, then the three gains. */
        void saveToXml (juce::XmlElement& xml) const override;
    };

    explicit QFEqualiser (QFPlayhead* playhead);

    State& getEqualiserState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    /** Clears the three filters. */
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    using BandFilter =
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    struct Band
    {
        BandFilter filter;
        juce::SmoothedValue<float> gain, frequency;
        float appliedGain = 0.0f, appliedFrequency = 0.0f; // what the coefficients were made for
    };

    /** Gain and frequency parameters of band 0 (high), 1 (middle) or 2 (low). */
    std::pair<QFParameterRanged<float>*, QFParameterRanged<float>*> bandParameters (size_t band);
    void updateCoefficients (Band& band, bool force);

    struct Processing
    {
        std::array<Band, numBands> bands;
        double sampleRate = 44100.0;
        bool prepared = false; // the filters have no channels before prepare
    };
    Processing processing;
};
} // namespace QFEffects
