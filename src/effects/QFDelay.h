#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFPreparedBlocks.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterSet.h"
#include "session/QFPlayhead.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace QFEffects
{
/** Effect type DELAY: a stereo echo with two delay lines, left and right times in milliseconds or
    as note lengths of the play head's tempo, shared feedback, a spread that pans the two lines'
    echoes apart, and a dry/wet mix. */
class QFDelay : public QFEffectBase
{
public:
    static constexpr float minTimeMs = 0.1f;
    static constexpr float maxTimeMs = 1000.0f;
    static constexpr float defaultTimeMs = 500.0f;
    static constexpr int maxRate = QFPlayhead::numNoteLengths - 1;
    static constexpr int defaultRate = (int) QFNoteLength::quarter;
    static constexpr float defaultFeedback = 0.5f;
    static constexpr float defaultSpread = 0.75f;
    static constexpr float defaultDryWet = 0.1f;
    /** What a document without "DRY_WET" loads: older delays were fully wet. */
    static constexpr float missingDryWet = 1.0f;
    static constexpr int maxDelaySeconds = 5;
    static constexpr double timeRampSeconds = 0.01;
    static constexpr double gainRampSeconds = 0.0005;

    struct Parameters : QFParameterSet<Parameters>
    {
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            // A rate reads the older numbering first; without either key it keeps what it has.
            const auto rate = [] (const char* name, const char* olderName) -> QFParameterDeclaration
            {
                return { name,
                         Form::unlimitedSteps,
                         0.0f,
                         maxRate,
                         defaultRate,
                         std::nullopt,
                         { olderName, &State::noteLengthOfOlderSyncRate } };
            };
            static const QFParameterTable fields {
                QFParameterField { &Parameters::timeLeft,
                                   { "TIME_LEFT", Form::decimal, minTimeMs, maxTimeMs, defaultTimeMs } },
                QFParameterField { &Parameters::rateLeft, rate ("RATE_LEFT", "SYNC_RATE_LEFT") },
                QFParameterField { &Parameters::timeRight,
                                   { "TIME_RIGHT", Form::decimal, minTimeMs, maxTimeMs, defaultTimeMs } },
                QFParameterField { &Parameters::rateRight, rate ("RATE_RIGHT", "SYNC_RATE_RIGHT") },
                QFParameterField { &Parameters::feedback, { "FEEDBACK", Form::decimal, 0.0f, 1.0f, defaultFeedback } },
                QFParameterField { &Parameters::spread, { "SPREAD", Form::decimal, 0.0f, 1.0f, defaultSpread } },
                QFParameterField { &Parameters::sync, { "SYNC", Form::onOff, 0.0f, 1.0f, 1.0f } },
                QFParameterField { &Parameters::dryWet,
                                   { "DRY_WET", Form::decimal, 0.0f, 1.0f, defaultDryWet, missingDryWet } },
            };
            return fields;
        }

        QFParameterRanged<float> timeLeft = declared (&Parameters::timeLeft);
        QFParameterRanged<int> rateLeft = declared (&Parameters::rateLeft);
        QFParameterRanged<float> timeRight = declared (&Parameters::timeRight);
        QFParameterRanged<int> rateRight = declared (&Parameters::rateRight);
        QFParameterRangedNorm<float> feedback = declared (&Parameters::feedback);
        QFParameterRangedNorm<float> spread = declared (&Parameters::spread);
        QFParameterBool sync = declared (&Parameters::sync);
        QFParameterRangedNorm<float> dryWet = declared (&Parameters::dryWet);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::effectParameterIds (QFEffectType::delay)) {}
        juce::String getName() const override { return "Delay"; }
        QFEffectType getType() const override { return QFEffectType::delay; }

        /** Reads the stored form; a stored sync reads as off when the program runs stand-alone. */
        void loadFromXml (const juce::XmlElement& xml) override;
        void loadFromXml (const juce::XmlElement& xml, bool syncAllowed);

        /** The note-length index of a sync rate in the older numbering that "SYNC_RATE_LEFT" and
            "SYNC_RATE_RIGHT" hold; numbers outside it give a quarter note. */
        static int noteLengthOfOlderSyncRate (int olderNumber);
    };

    explicit QFDelay (QFPlayhead* playhead);

    State& getDelayState() { return static_cast<State&> (getState()); }

    /** Clears both delay lines and jumps every smoothed value to its target. */
    void prepare (double sampleRate, int blockSize) override;
    /** The delay lines keep their contents; only prepare clears them. */
    void release() override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    using Smoothers = std::array<juce::SmoothedValue<float>, 2>; // one per channel

    void updateTargets (bool snap);
    float syncedLength (int noteLength) const;
    void processChunk (juce::dsp::AudioBlock<float> block);
    /** One pass of a delay line over the block in place; unspreadChannel always hears the full echo. */
    void runLine (juce::dsp::AudioBlock<float>& block, Line& line, Smoothers& times, int unspreadChannel);

    struct Processing
    {
        double sampleRate = 44100.0;
        int maxDelay = 0;
        QFPreparedBlocks blocks;
        Line line1, line2;
        Smoothers time1, time2, feedback, spread;
        juce::dsp::DryWetMixer<float> mixer;
    };
    Processing processing;
};
} // namespace QFEffects
