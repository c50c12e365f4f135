/*
 * Declares a chorus effect and the parameters that drive it. A static table describes the
 * adjustable values, State gives them the effect's identity, and the base class receives that
 * State on construction. The audio side pulls its settings from there, so prepare has to run
 * before process to give the chorus its sample rate and block size.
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
/** Chorus: the framework's chorus with a fixed short centre delay and feedback, and rate, depth and
    mix from its State. */
class QFChorus : public QFEffectBase
{
public:
    static constexpr float minRateHz = 0.1f;
    // Stays below the 100 Hz limit of the JUCE chorus.
    static constexpr float maxRateHz = 99.0f;
    static constexpr float defaultRateHz = 2.0f;
    static constexpr float defaultDepth = 0.02f;
    static constexpr float defaultDryWet = 0.75f;
    static constexpr float fixedCentreDelayMs = 1.0f;
    // Below 1, so the repeats die away: after two passes about 20% is left (0.45 * 0.45).
    static constexpr float fixedFeedback = 0.45f;

    struct Parameters : QFParameterSet<Parameters>
    {
        // Built on the first call and shared by all instances. Each entry pairs a member with its
        // stored name, its stored form and its lowest, highest and default value.
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                QFParameterField { &Parameters::rate,
                                   { "RATE", Form::shortestReal, minRateHz, maxRateHz, defaultRateHz } },
                QFParameterField { &Parameters::depth, { "DEPTH", Form::shortestReal, 0.0f, 1.0f, defaultDepth } },
                QFParameterField { &Parameters::dryWet, { "DRY_WET", Form::shortestReal, 0.0f, 1.0f, defaultDryWet } },
            };
            return fields;
        }

        // Each member passes a pointer to itself, the same one its table entry carries; the two
        // must name the same member.
        QFParameterRanged<float> rate = declared (&Parameters::rate);
        QFParameterRangedNorm<float> depth = declared (&Parameters::depth);
        QFParameterRangedNorm<float> dryWet = declared (&Parameters::dryWet);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::chorus)) {}
        juce::String getName() const override { return "Chorus"; }
        QFEffectType getType() const override { return QFEffectType::chorus; }
    };

    explicit QFChorus (QFPlayhead* playhead);

    // The cast is unchecked and relies on the constructor handing the base a State of this class.
    State& getChorusState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    void reset() override { chorus.reset(); }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    // Called by both prepare and process, so the chorus already has its settings before the first
    // buffer.
    void applyCurrentSettings();

    juce::dsp::Chorus<float> chorus;
    QFPreparedBlocks blocks;
};
} // namespace QFEffects
