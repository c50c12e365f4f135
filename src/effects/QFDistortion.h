#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterSet.h"

#include <array>
#include <cstdint>

namespace QFEffects
{
/** Effect type DISTORTION: a sine-shaping saturation whose character and strength follow one drive
    control, with an output level that falls as the drive rises, a dry/wet mix and a last-bit
    dither back to single precision. Computed sample by sample in double precision. */
class QFDistortion : public QFEffectBase
{
public:
    static constexpr float defaultDrive = 0.7f;
    static constexpr float defaultDryWet = 0.15f;
    /** What a document without "DRY_WET" loads. */
    static constexpr float missingDryWet = 0.5f;
    static constexpr double rampSeconds = 0.0005;

    struct Parameters : QFParameterSet<Parameters>
    {
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                QFParameterField { &Parameters::drive, { "DRIVE", Form::decimal, 0.0f, 1.0f, defaultDrive } },
                QFParameterField { &Parameters::dryWet,
                                   { "DRY_WET", Form::decimal, 0.0f, 1.0f, defaultDryWet, missingDryWet } },
            };
            return fields;
        }

        QFParameterRangedNorm<float> drive = declared (&Parameters::drive);
        QFParameterRangedNorm<float> dryWet = declared (&Parameters::dryWet);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::distortion)) {}
        juce::String getName() const override { return "Distortion"; }
        QFEffectType getType() const override { return QFEffectType::distortion; }
    };

    /** Stands in for a sample too close to zero: tiny values from an integer chain, so the shaping
        never works on denormal numbers. From a fresh guard the first steps are 1, 2, 15, 16, 8, 4. */
    class NearZeroGuard
    {
    public:
        int nextStep() noexcept;
        double next() noexcept;

    private:
        std::int32_t seed = 0;
    };

    /** Integers 0..32767 for the dither, one sequence per instance so that no lock is shared. */
    class DitherSource
    {
    public:
        static constexpr int maxValue = 32767;
        int next() noexcept;

    private:
        std::uint32_t seed = 1;
    };

    explicit QFDistortion (QFPlayhead* playhead);

    State& getDistortionState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    /** Clears both dither memories. */
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    /** Per-block constants of the shaping. */
    struct Shape
    {
        double amount = 0.0;   // share of the shaped signal, 0..1
        double strength = 0.0; // d x |d|: above 1 it runs repeated sine passes first
        double level = 1.0;    // output level C
        double mix = 1.0;      // dry/wet D
    };

    struct Channel
    {
        NearZeroGuard guard;
        double previousDither = 0.0;
    };

    /** Moves the drive on by the block and derives the block's constants from it. */
    Shape currentShape (int numSamples);
    double shapeSample (double input, const Shape& shape, Channel& channel) noexcept;
    double dither (double value, Channel& channel) noexcept;

    struct Processing
    {
        juce::SmoothedValue<float> drive;
        std::array<Channel, 2> channels;
        DitherSource ditherSource;
    };
    Processing processing;
};
} // namespace QFEffects
