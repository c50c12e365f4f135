#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterSet.h"

#include <juce_dsp/juce_dsp.h>

namespace QFEffects
{
/** Effect type FILTER: one state-variable filter (low-pass, band-pass or high-pass) with a cutoff
    frequency and a resonance, applied in place. The cutoff glides over half a millisecond; a
    resonance change is heard at once. */
class QFFilter : public QFEffectBase
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;

    static constexpr float minFrequency = 50.0f;
    static constexpr float maxFrequency = 15001.0f;
    static constexpr float minResonance = 1.0f;
    static constexpr float maxResonance = 15.0f;
    static constexpr double rampSeconds = 0.0005;
    /** The cutoff stays below this fraction of the sample rate, where the filter is defined. */
    static constexpr double highestCutoffFraction = 0.49;

    struct Parameters : QFParameterSet<Parameters>
    {
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                QFParameterField { &Parameters::frequency,
                                   { "FREQUENCY", Form::decimal, minFrequency, maxFrequency, maxFrequency } },
                QFParameterField { &Parameters::resonance,
                                   { "RESONANCE", Form::decimal, minResonance, maxResonance, minResonance } },
                // A type number other than 0, 1 or 2 in a document reads as low-pass.
                QFParameterField { &Parameters::type,
                                   { "TYPE", Form::choice, 0.0f, 2.0f, 0.0f },
                                   { Type::lowpass, Type::bandpass, Type::highpass } },
            };
            return fields;
        }

        QFParameterRanged<float> frequency = declared (&Parameters::frequency);
        QFParameterRanged<float> resonance = declared (&Parameters::resonance);
        QFParameterEnum<Type> type = declared (&Parameters::type);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::filter)) {}
        juce::String getName() const override { return "Filter"; }
        QFEffectType getType() const override { return QFEffectType::filter; }
    };

    explicit QFFilter (QFPlayhead* playhead);

    State& getFilterState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    /** Jumps cutoff and resonance to their current values and clears the filter. */
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    void snapSmoothers();
    float limitedCutoff (float frequency) const noexcept;

    struct Processing
    {
        juce::SmoothedValue<float> frequency;
        juce::SmoothedValue<float> resonance;
        juce::dsp::StateVariableTPTFilter<float> filter;
        double sampleRate = 44100.0;
        bool prepared = false; // the filter has no channels before prepare
    };
    Processing processing;
};
} // namespace QFEffects
