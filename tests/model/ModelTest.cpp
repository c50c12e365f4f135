/*
 * Checks how the model mixes, swaps and lets go of states by rendering states of constant level
 * and comparing samples with sums worked out by hand. A swap brings the new state in at full level
 * while the old one ramps down over a tenth of a second. The old one then moves from the fading
 * count to the retired count, and pumping messages brings that to zero. Previews, peaks, a mono
 * bus and a threaded run are checked with the same kind of arithmetic.
 */
#include "support/MessagePump.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
struct ModelFixture : ::testing::TestWithParam<double>
{
    testsupport::RenderFixture fixture { GetParam(), 512 };

    // Leaves a lone state at level 1.0 with nothing fading or retired, so counts and sums start
    // from a known point. 8192 samples exceed the longest fade here, 4800 at 48000 Hz.
    void SetUp() override
    {
        fixture.model().setState (fixture.makeState (1.0f));
        fixture.renderSamples (8192); // the first state's own fade is over
        testsupport::pumpMessagesUntil ([&] { return fixture.model().getNumRetiredStates() == 0; });
    }

    // The single-precision 0.1f lies slightly above a tenth, so the product lands just over the
    // whole number and floor gives 4410 or 4800, not one less.
    int fadeLength() const { return (int) std::floor (GetParam() * (double) 0.1f); }

    /** Renders on a thread of its own, as the host's audio thread would. */
    std::vector<float> renderOnAudioThread (int numSamples)
    {
        std::vector<float> samples;
        std::thread audioThread ([&] { samples = fixture.renderSamples (numSamples); });
        audioThread.join();
        return samples;
    }
};
} // namespace

TEST_P (ModelFixture, SwapFadesTheOldStateLinearlyAndDeletesItOnTheMessageThread)
{
    const int length = fadeLength();
    ASSERT_EQ (length, GetParam() == 44100.0 ? 4410 : 4800);
    ASSERT_EQ (fixture.model().getFadeLength(), length);

    fixture.model().setState (fixture.makeState (0.25f));
    EXPECT_EQ (fixture.model().getNumFadingStates(), 1);

    const auto out = renderOnAudioThread (length + 512);
    for (int i = 0; i < (int) out.size(); ++i)
    {
        // The ramp has already stepped down at the first sample and is zero at sample length - 1.
        // At 44100 Hz, i = 2204 gives 1 - 2205/4410 = 0.5, so the output there is 0.75.
        const float oldGain = i < length ? 1.0f - (float) (i + 1) / (float) length : 0.0f;
        ASSERT_NEAR (out[(size_t) i], 0.25f + oldGain, 1.0e-4f) << "sample " << i;
    }

    // Retired at the end of the block in which its ramp reached zero, deleted only by the message thread.
    EXPECT_EQ (fixture.model().getNumFadingStates(), 0);
    EXPECT_EQ (fixture.model().getNumRetiredStates(), 1);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return fixture.model().getNumRetiredStates() == 0; }));
}

TEST_P (ModelFixture, SwapFadesTheOldStateOnItsLayerOutputsAsOnTheMain)
{
    const int length = fadeLength();
    fixture.model().setState (fixture.makeState (0.25f));

    const auto layerOut = fixture.renderSamples (length + 512, 0);
    for (int i = 0; i < (int) layerOut.size(); ++i)
    {
        const float oldGain = i < length ? 1.0f - (float) (i + 1) / (float) length : 0.0f;
        ASSERT_NEAR (layerOut[(size_t) i], 0.25f + oldGain, 1.0e-4f) << "sample " << i;
    }
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return fixture.model().getNumRetiredStates() == 0; }));
}

TEST_P (ModelFixture, TwoQuickSwapsFadeTogetherEachWithItsOwnRamp)
{
    const int length = fadeLength();
    fixture.model().setState (fixture.makeState (0.5f));
    fixture.renderSamples (1000);
    fixture.model().setState (fixture.makeState (0.125f));
    EXPECT_EQ (fixture.model().getNumFadingStates(), 2);

    const auto out = fixture.renderSamples (length);
    // The picks straddle the end of the older ramp, which runs 1000 samples ahead: it is 0 at both
    // length - 1001 and length - 1000. At i = 0 and 44100 Hz the sum is 0.125 + 0.773 + 0.4999,
    // about 1.398.
    for (int i : { 0, 1000, length - 1001, length - 1000, length - 1 })
    {
        const float first = i < length - 1000 ? 1.0f - (float) (1000 + i + 1) / (float) length : 0.0f;
        const float second = 0.5f * (1.0f - (float) (i + 1) / (float) length);
        EXPECT_NEAR (out[(size_t) i], 0.125f + first + second, 1.0e-4f) << i;
    }

    // The younger ramp reaches zero on the very last sample rendered above, so the render goes a
    // little past it before the count is checked.
    fixture.renderSamples (512);
    EXPECT_EQ (fixture.model().getNumFadingStates(), 0);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return fixture.model().getNumRetiredStates() == 0; }));
}

INSTANTIATE_TEST_SUITE_P (Rates, ModelFixture, ::testing::Values (44100.0, 48000.0));

TEST (Model, PreparingDuringAFadeDropsTheFadingStateAndKeepsTheLive)
{
    testsupport::RenderFixture fixture;
    fixture.model().setState (fixture.makeState (1.0f));
    fixture.model().setState (fixture.makeState (0.5f));
    fixture.renderSamples (512);
    // Two swaps displaced two states, the one the fixture began with and the level 1.0 one; 512
    // samples are well short of a 4410-sample fade.
    ASSERT_EQ (fixture.model().getNumFadingStates(), 2);

    fixture.processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (fixture.model().getNumFadingStates(), 0);
    const auto out = fixture.renderSamples (512);
    // Had the fade survived, the level 1.0 state would still add 1 - 513/4410, about 0.88, to this
    // first sample.
    EXPECT_NEAR (out.front(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (out.back(), 0.5f, 1.0e-4f);
}

TEST (Model, PreparingOnAnotherThreadLeavesTheFadingStatesToTheMessageThread)
{
    // A host without a run loop prepares on its own thread while the plug-in's message thread
    // may be delivering the fading states' notifications.
    testsupport::RenderFixture fixture;
    fixture.model().setState (fixture.makeState (1.0f));
    fixture.model().setState (fixture.makeState (0.5f));
    fixture.renderSamples (512);
    ASSERT_EQ (fixture.model().getNumFadingStates(), 2);

    std::thread host ([&] { fixture.processor.prepareToPlay (44100.0, 512); });
    host.join();
    EXPECT_EQ (fixture.model().getNumFadingStates(), 0);
    // Nothing has pumped messages since the swaps, so a count of exactly 2 shows that both states
    // were handed over and still exist.
    EXPECT_EQ (fixture.model().getNumRetiredStates(), 2) << "not deleted on the host's thread";
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return fixture.model().getNumRetiredStates() == 0; }));
    EXPECT_NEAR (fixture.renderSamples (512).back(), 0.5f, 1.0e-4f);
}

TEST (Model, PreviewPlaysBesideTheLiveStateAndFadesWhenStoppedOrReplaced)
{
    testsupport::RenderFixture fixture;
    fixture.model().setState (fixture.makeState (0.25f));
    fixture.renderSamples (8192);

    fixture.model().setPreview (fixture.makeState (0.5f));
    EXPECT_NEAR (fixture.renderSamples (64).back(), 0.75f, 1.0e-4f);

    // A new preview replaces the old one, which fades out while the new one plays.
    fixture.model().setPreview (fixture.makeState (0.125f));
    const auto replaced = fixture.renderSamples (4410);
    // The old preview takes its first ramp step on this sample: 0.375 + 0.5 * (1 - 1/4410), about
    // 0.8749.
    EXPECT_NEAR (replaced.front(), 0.25f + 0.125f + 0.5f * (1.0f - 1.0f / 4410.0f), 1.0e-4f);
    EXPECT_NEAR (replaced.back(), 0.25f + 0.125f, 1.0e-4f);

    fixture.model().stopPreview();
    // The model stops reporting the preview at once, though its sound takes another 4410 samples
    // to fade.
    EXPECT_EQ (fixture.model().getPreviewState(), nullptr);
    const auto stopped = fixture.renderSamples (4410 + 64);
    // Index 2204 is the 2205th sample, halfway down the ramp: 0.25 + 0.0625 = 0.3125.
    EXPECT_NEAR (stopped[2204], 0.25f + 0.125f * (1.0f - 2205.0f / 4410.0f), 1.0e-4f);
    EXPECT_NEAR (stopped.back(), 0.25f, 1.0e-4f);
}

TEST (Model, PeaksFollowTheMainOutputUntilTaken)
{
    testsupport::RenderFixture fixture;
    fixture.model().setState (fixture.makeState (0.5f));
    fixture.renderSamples (8192);
    // Discards the peaks gathered so far; they include the level 0.5, which would hide the 0.2
    // expected below.
    fixture.model().takePeaks();

    fixture.playConstant (fixture.live(), 1, -0.3f);
    fixture.live().getMasterEffects().getVolumePanState().pan.setStoredTyped (1.0f); // hard right
    fixture.renderSamples (4096);

    // The two constants add up to 0.5 - 0.3 = 0.2, and hard right raises that by the square root
    // of 2 to about 0.283. Taking the peaks also resets them, hence the zeros from the second
    // call.
    const auto [left, right] = fixture.model().takePeaks();
    EXPECT_NEAR (left, 0.2f, 1.0e-3f); // the pan ramp starts at the centre
    EXPECT_NEAR (right, 0.2f * std::sqrt (2.0f), 1.0e-3f);
    const auto [leftAfter, rightAfter] = fixture.model().takePeaks();
    EXPECT_EQ (leftAfter, 0.0f);
    EXPECT_EQ (rightAfter, 0.0f);
}

TEST (Model, AMonoMainBusGetsTheAverageOfTheMix)
{
    testsupport::RenderFixture fixture;
    fixture.model().setState (fixture.makeState (0.5f));
    fixture.live().getMasterEffects().getVolumePanState().pan.setStoredTyped (-1.0f);
    fixture.renderSamples (8192);

    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    juce::MidiBuffer midi;
    fixture.model().process (mono, midi, {});
    // Hard left raises the left channel to about 0.7071 and silences the right, so the average is
    // about 0.3536.
    EXPECT_NEAR (mono.getSample (0, 255), 0.5f * std::sqrt (2.0f) * 0.5f, 1.0e-4f);
}

TEST (Model, SwapsWhileTheAudioThreadRendersKeepTheOutputFinite)
{
    testsupport::RenderFixture fixture (44100.0, 128);
    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::thread audioThread (
        [&]
        {
            juce::AudioBuffer<float> out (2, 128);
            juce::MidiBuffer midi;
            // A note on layer 0's sound, so voices start and are stolen while states swap.
            midi.addEvent (juce::MidiMessage::noteOn (1, testsupport::RenderFixture::firstConstantNote, 0.5f), 17);
            while (running)
            {
                out.clear();
                fixture.model().process (out, midi, {});
                // Looks at the last left sample of the block. The flag is never set back to true,
                // so one bad block is remembered to the end.
                if (! std::isfinite (out.getSample (0, 127)))
                    allFinite = false;
                // A host's audio thread rests between its callbacks too; without
                // a pause it would keep the model's lock from the message thread.
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    juce::Random random (7);
    for (int swap = 0; swap < 30; ++swap)
    {
        fixture.model().setState (fixture.makeState (random.nextFloat()));
        fixture.live().resetLayer (random.nextInt (4));
        if (swap % 5 == 0)
            fixture.model().setPreview (fixture.makeState (0.1f));
        // Lets retired states be deleted while the other thread is still rendering.
        testsupport::pumpMessagesFor (2);
    }
    // The thread must be joined before this one renders with the same fixture, and before the
    // locals it captures go out of scope.
    running = false;
    audioThread.join();

    EXPECT_TRUE (allFinite);
    fixture.renderSamples (8192);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return fixture.model().getNumRetiredStates() == 0; }));
}
