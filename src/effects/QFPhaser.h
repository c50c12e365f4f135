/*
 * Declares the phaser effect and its parameters. The constants feed the rows of one table, the
 * table declares the members of Parameters, and State adds the registration and the stored form
 * that follow from it. The effect reads that State whenever it prepares or processes, so a changed
 * parameter is heard from the next buffer on.
 */
#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFPreparedBlocks.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterRangedUnit.h"
#include "parameters/QFParameterSet.h"

#include <juce_dsp/juce_dsp.h>

namespace QFEffects
{
/** Phaser: the framework's six-stage phaser with rate, depth, centre frequency, feedback and mix
    from its State. */
class QFPhaser : public QFEffectBase
{
public:
    static constexpr float minRateHz = 0.1f;
    // The framework's phaser expects a rate below 100 Hz.
    static constexpr float maxRateHz = 99.0f;
    static constexpr float defaultRateHz = 2.0f;
    static constexpr float defaultDepth = 0.5f;
    /** The processor maps the centre logarithmically between 20 Hz and min (20 kHz, 0.49 x rate);
        the range below 20 Hz reaches it as it is. */
    static constexpr float minCentreHz = 1.0f;
    static constexpr float maxCentreHz = 99.0f;
    static constexpr float defaultCentreHz = 25.0f;
    static constexpr float defaultFeedback = 0.5f;
    // 0 is the dry signal alone, 1 the phased signal alone.
    static constexpr float defaultDryWet = 0.75f;

    struct Parameters : QFParameterSet<Parameters>
    {
        // Built on the first call and shared by every instance.
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            // Each row binds a member to its key, stored form, lowest, highest and default value.
            // The row order matters: entries are registered and saved in it, and it has to match
            // the order of the phaser's ids in the vocabulary.
            static const QFParameterTable fields {
                QFParameterField { &Parameters::rate,
                                   { "RATE", Form::shortestReal, minRateHz, maxRateHz, defaultRateHz } },
                QFParameterField { &Parameters::depth, { "DEPTH", Form::shortestReal, 0.0f, 1.0f, defaultDepth } },
                QFParameterField { &Parameters::centreFrequency,
                                   { "FREQUENCY", Form::shortestReal, minCentreHz, maxCentreHz, defaultCentreHz } },
                QFParameterField { &Parameters::feedback,
                                   { "FEEDBACK", Form::shortestReal, -1.0f, 1.0f, defaultFeedback } },
                QFParameterField { &Parameters::dryWet, { "DRY_WET", Form::shortestReal, 0.0f, 1.0f, defaultDryWet } },
            };
            return fields;
        }

        // The member types follow the ranges in the table: Norm for 0 to 1, Unit for -1 to 1,
        // plain Ranged for other limits.
        QFParameterRanged<float> rate = declared (&Parameters::rate);
        QFParameterRangedNorm<float> depth = declared (&Parameters::depth);
        QFParameterRanged<float> centreFrequency = declared (&Parameters::centreFrequency);
        QFParameterRangedUnit<float> feedback = declared (&Parameters::feedback);
        QFParameterRangedNorm<float> dryWet = declared (&Parameters::dryWet);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::phaser)) {}
        juce::String getName() const override { return "Phaser"; }
        QFEffectType getType() const override { return QFEffectType::phaser; }
    };

    explicit QFPhaser (QFPlayhead* playhead);

    // The cast is unchecked and relies on the constructor having given the base a State of this
    // class.
    State& getPhaserState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    // Only the phaser's signal memory is cleared. The prepared block length stays, so process
    // still works afterwards.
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
