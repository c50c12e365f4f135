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
/** Lo-fi: adds Gaussian noise, coarsens the amplitude to a fixed step size, holds samples to lower
    the effective sample rate, and mixes the result with the dry signal. */
class QFLoFi : public QFEffectBase
{
public:
    static constexpr float defaultNoiseAmount = 0.0f;
    static constexpr int minSteps = 1;
    /** At this step count the coarsening and the holding are both off. */
    static constexpr int maxSteps = 33;
    static constexpr int defaultSteps = 32;
    static constexpr int minHold = 1;
    static constexpr int maxHold = 4;
    static constexpr int defaultHold = 3;
    static constexpr float defaultDryWet = 0.5f;
    /** The noise amount spans this many decibels below full scale ... */
    static constexpr float noiseRangeDb = 120.0f;
    /** ... and at or below this level the noise is off. */
    static constexpr float noiseFloorDb = -100.0f;

    struct Parameters : QFParameterSet<Parameters>
    {
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                QFParameterField { &Parameters::noiseAmount,
                                   { "NOISE", Form::shortestReal, 0.0f, 1.0f, defaultNoiseAmount } },
                QFParameterField { &Parameters::bit, { "BIT", Form::steps, minSteps, maxSteps, defaultSteps } },
                // Not stored: a loaded lo-fi effect has the default hold factor.
                QFParameterField { &Parameters::rate, { "RATE", Form::none, minHold, maxHold, defaultHold } },
                QFParameterField { &Parameters::dryWet, { "DRY_WET", Form::shortestReal, 0.0f, 1.0f, defaultDryWet } },
            };
            return fields;
        }

        QFParameterRangedNorm<float> noiseAmount = declared (&Parameters::noiseAmount);
        QFParameterRanged<int> bit = declared (&Parameters::bit);
        QFParameterRanged<int> rate = declared (&Parameters::rate); // hold factor
        QFParameterRangedNorm<float> dryWet = declared (&Parameters::dryWet);
    };

    /** A step count outside 1..33 in a document reads as the nearest end. */
    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::lofi)) {}
        juce::String getName() const override { return "LoFi"; }
        QFEffectType getType() const override { return QFEffectType::lofi; }
    };

    explicit QFLoFi (QFPlayhead* playhead);

    State& getLoFiState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    void reset() override { processing.mixer.reset(); }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** Makes the added noise repeatable. Message thread, while nothing plays the effect. */
    void seedRandomGenerator (juce::int64 seed) noexcept { processing.random.setSeed (seed); }

    /** count normally distributed values (mean 0, standard deviation 1) from a clock-seeded generator. */
    static juce::Array<float> makeGaussianNoise (int count);
    /** Box-Muller pairs, cosine then sine; an odd count drops the last sine. */
    static void fillGaussianNoise (juce::Random& random, float* destination, int count);
    /** The multiple of stepSize next to x toward zero: x - fmod (x, stepSize), to the bit. */
    static float towardZeroMultiple (float x, float stepSize);

private:
    float currentDryWet();
    float currentNoiseGain();
    void addNoise (juce::dsp::AudioBlock<float> block, float gain);
    static void coarsenAndHold (juce::dsp::AudioBlock<float> block, int steps, int hold);

    struct Processing
    {
        juce::dsp::DryWetMixer<float> mixer;
        /** One channel: both channels get the same noise. Sized at prepare. */
        juce::AudioBuffer<float> noise;
        /** Seeded from the clock at construction. */
        juce::Random random;
    };
    Processing processing;
    QFPreparedBlocks blocks;
};
} // namespace QFEffects
