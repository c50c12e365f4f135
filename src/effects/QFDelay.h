#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFPreparedBlocks.h"
#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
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

    struct Parameters
    {
        QFParameterRanged<float> timeLeft { (defaultTimeMs - minTimeMs) / (maxTimeMs - minTimeMs), minTimeMs,
                                            maxTimeMs };
        QFParameterRanged<int> rateLeft { ((float) defaultRate + 0.5f) / (float) (maxRate + 1), 0, maxRate };
        QFParameterRanged<float> timeRight { (defaultTimeMs - minTimeMs) / (maxTimeMs - minTimeMs), minTimeMs,
                                             maxTimeMs };
        QFParameterRanged<int> rateRight { ((float) defaultRate + 0.5f) / (float) (maxRate + 1), 0, maxRate };
        QFParameterRangedNorm<float> feedback { defaultFeedback };
        QFParameterRangedNorm<float> spread { defaultSpread };
        QFParameterBool sync { true };
        QFParameterRangedNorm<float> dryWet { defaultDryWet };
    };

    class State : public Parameters, public QFEffectStateBase
    {
    public:
        State();
        juce::String getName() const override { return "Delay"; }
        QFEffectType getType() const override { return QFEffectType::delay; }

        void saveToXml (juce::XmlElement& xml) const override;
        /** Reads the stored form; a stored sync reads as off when the program runs stand-alone. */
        void loadFromXml (const juce::XmlElement& xml) override;
        void loadFromXml (const juce::XmlElement& xml, bool syncAllowed);

        /** The note-length index of a sync rate in the older numbering that "SYNC_RATE_LEFT" and
            "SYNC_RATE_RIGHT" hold; numbers outside it give a quarter note. */
        static int noteLengthOfOlderSyncRate (int olderNumber);

    private:
        static void readRate (const juce::XmlElement& xml, const char* olderKey, const char* key,
                              QFParameterRanged<int>& rate);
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
