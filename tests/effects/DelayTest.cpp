#include "effects/QFDelay.h"
#include "session/QFPlayhead.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

using QFEffects::QFDelay;
using testsupport::BoundEffect;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

/** A delay bound to its common State with a play head at a given tempo. */
struct DelayRig
{
    const juce::ScopedNoDenormals noDenormals; // as the processor renders
    juce::CriticalSection lock;
    QFPlayhead playhead { lock };
    BoundEffect<QFDelay> delay { &playhead };
    QFDelay::State& state = delay.common;

    explicit DelayRig (double tempo = 120.0)
    {
        playhead.setSampleRate (sampleRate);
        playhead.setTempo (tempo);
        state.dryWet.setStoredTyped (1.0f);
        state.spread.setStoredTyped (0.0f);
    }

    void prepare() { delay.effect.prepare (sampleRate, blockSize); }

    /** Times in milliseconds instead of note lengths. */
    void setUnsynced (float leftMs, float rightMs, float feedback)
    {
        state.sync.setStoredTyped (false);
        state.timeLeft.setStoredTyped (leftMs);
        state.timeRight.setStoredTyped (rightMs);
        state.feedback.setStoredTyped (feedback);
    }

    juce::AudioBuffer<float> impulseResponse (int samples)
    {
        auto buffer = testsupport::makeImpulse (2, samples);
        delay.render (buffer, blockSize);
        return buffer;
    }
};
} // namespace

TEST (Delay, EchoesAtTheSetTimeAndDecayByTheFeedback)
{
    DelayRig rig;
    rig.setUnsynced (10.0f, 10.0f, 0.5f); // 480 samples
    rig.prepare();
    const auto ir = rig.impulseResponse (2000);

    EXPECT_FLOAT_EQ (ir.getSample (0, 0), 1.0f); // the dry impulse stays in the wet signal
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (testsupport::peakIndex (ir, ch, 1, 700), 480);
        EXPECT_NEAR (ir.getSample (ch, 480), 1.0f, 1.0e-4f);
        EXPECT_NEAR (ir.getSample (ch, 960), 0.5f, 1.0e-4f);
        EXPECT_NEAR (ir.getSample (ch, 1440), 0.25f, 1.0e-4f);
        EXPECT_LT (ir.getMagnitude (ch, 1, 470), 1.0e-6f);
    }
}

TEST (Delay, SyncedTimesFollowTheTempo)
{
    struct Case
    {
        double tempo;
        int rate;
        int expectedSamples;
    };
    // Whole note = 240 / tempo x 48000 samples.
    for (const auto& c :
         { Case { 120.0, (int) QFNoteLength::quarter, 24000 }, Case { 120.0, (int) QFNoteLength::eighthTriplet, 8000 },
           Case { 90.0, (int) QFNoteLength::sixteenth, 8000 },
           Case { 60.0, (int) QFNoteLength::wholeDotted, 5 * 48000 } }) // 6 s, limited to 5
    {
        DelayRig rig (c.tempo);
        rig.state.rateLeft.setStoredTyped (c.rate);
        rig.prepare();
        const auto ir = rig.impulseResponse (c.expectedSamples + 500);
        EXPECT_EQ (testsupport::peakIndex (ir, 0, 1, ir.getNumSamples()), c.expectedSamples)
            << c.tempo << " " << c.rate;
    }

    // A rate at the very top of its range (normalised 1.0) uses the last note length.
    DelayRig top;
    top.state.rateLeft.setStoredValue (1.0f);
    top.prepare();
    const auto ir = top.impulseResponse (1500);
    EXPECT_EQ (testsupport::peakIndex (ir, 0, 1, 1500), 96000 / 96);

    // After a tempo change the time reaches its new length within its 10 ms glide.
    DelayRig rig (120.0);
    rig.state.rateLeft.setStoredTyped ((int) QFNoteLength::sixteenth); // 6000 samples
    rig.prepare();
    juce::AudioBuffer<float> before (2, blockSize);
    before.clear();
    rig.delay.render (before, blockSize);
    rig.playhead.setTempo (240.0); // now 3000 samples
    juce::AudioBuffer<float> later (2, 20000);
    later.clear();
    const int clickAt = (int) (sampleRate * QFDelay::timeRampSeconds);
    later.setSample (0, clickAt, 1.0f);
    rig.delay.render (later, blockSize);
    EXPECT_EQ (testsupport::peakIndex (later, 0, clickAt + 1, 20000), clickAt + 3000);
}

TEST (Delay, SpreadSeparatesTheTwoLines)
{
    // Spread 1: left hears only line 1 (left time), right only line 2 (right time).
    DelayRig wide;
    wide.setUnsynced (5.0f, 15.0f, 0.0f); // 240 and 720 samples
    wide.state.spread.setStoredTyped (1.0f);
    wide.prepare();
    const auto separated = wide.impulseResponse (2000);
    EXPECT_NEAR (separated.getSample (0, 240), 1.0f, 1.0e-5f);
    EXPECT_NEAR (separated.getSample (0, 720), 0.0f, 1.0e-5f);
    EXPECT_NEAR (separated.getSample (1, 240), 0.0f, 1.0e-5f);
    EXPECT_NEAR (separated.getSample (1, 720), 1.0f, 1.0e-5f);

    // Spread 0: the second line does not run, and both channels echo at the left time.
    DelayRig narrow;
    narrow.setUnsynced (5.0f, 15.0f, 0.0f);
    narrow.prepare();
    const auto together = narrow.impulseResponse (2000);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (together.getSample (ch, 240), 1.0f, 1.0e-5f);
        EXPECT_LT (together.getMagnitude (ch, 245, 2000 - 245), 1.0e-6f);
    }
}

TEST (Delay, DryWetBlendsTheDrySignalWithTheEchoes)
{
    DelayRig rig;
    rig.setUnsynced (10.0f, 10.0f, 0.0f);
    rig.state.dryWet.setStoredTyped (0.1f);
    rig.prepare();
    const auto ir = rig.impulseResponse (1000);
    // The wet signal holds the dry sound too: 0.9 x dry + 0.1 x (dry + echo).
    EXPECT_NEAR (ir.getSample (0, 0), 1.0f, 1.0e-5f);
    EXPECT_NEAR (ir.getSample (0, 480), 0.1f, 1.0e-5f);
}

TEST (Delay, FeedbackAboveOneFromADocumentIsLimited)
{
    DelayRig rig;
    rig.setUnsynced (1.0f, 1.0f, 3.0f);
    rig.prepare();
    const auto ir = rig.impulseResponse (48000);
    EXPECT_FALSE (testsupport::hasAbnormalSamples (ir));
    EXPECT_LE (ir.getMagnitude (0, 48000), 2.0f); // dry plus an echo that never grows
}
