/*
 * Measures a three-band equaliser from outside. Tests set gains and frequencies on a BoundEffect,
 * prepare it, then either measure the gain of a sine or render a buffer in place and inspect the
 * samples. All gains here are linear factors, not decibels. Values set before prepare are in force
 * from the first block, and one test moves a frequency afterwards to show that the next
 * measurement follows it.
 */
#include "effects/QFEqualiser.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

using QFEffects::QFEqualiser;
using testsupport::BoundEffect;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

double gainAt (BoundEffect<QFEqualiser>& eq, double frequency)
{
    return eq.sineGain (frequency, sampleRate, blockSize);
}
} // namespace

TEST (Equaliser, EachBandHasItsGainAtItsCentreFrequency)
{
    struct Case
    {
        int band;
        float frequency;
        float gain;
    };
    // Each band gets one cut and one boost; 1.9952623 is +6 dB, since 10^(6/20) = 1.99526.
    for (const auto& c : { Case { 0, 8000.0f, 0.5f }, Case { 0, 12000.0f, 1.9f }, Case { 1, 1000.0f, 0.1f },
                           Case { 1, 3000.0f, 1.5f }, Case { 2, 100.0f, 0.25f }, Case { 2, 400.0f, 1.9952623f } })
    {
        // A fresh effect for each case keeps the other two bands at their defaults, so only the
        // band under test shapes the gain.
        BoundEffect<QFEqualiser> eq;
        auto& s = eq.common;
        const std::array<std::pair<QFParameterRanged<float>*, QFParameterRanged<float>*>, 3> bands {
            { { &s.gain1, &s.freq1 }, { &s.gain2, &s.freq2 }, { &s.gain3, &s.freq3 } }
        };
        bands[(size_t) c.band].first->setStoredTyped (c.gain);
        bands[(size_t) c.band].second->setStoredTyped (c.frequency);
        eq.effect.prepare (sampleRate, blockSize);
        // The tolerance is relative: a gain of 0.1 may miss by 0.001, one of 1.9 by 0.019.
        EXPECT_NEAR (gainAt (eq, c.frequency), c.gain, c.gain * 0.01) << "band " << c.band << " at " << c.frequency;
    }
}

TEST (Equaliser, UnityGainsLeaveTheSignalUnchanged)
{
    BoundEffect<QFEqualiser> eq;
    eq.effect.prepare (sampleRate, blockSize);
    juce::Random random (7);
    juce::AudioBuffer<float> noise (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    const auto original = noise;
    eq.render (noise, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (noise.getSample (ch, i), original.getSample (ch, i), 1.0e-5f) << i;
}

TEST (Equaliser, MovingABandFrequencyTakesEffectWithoutANewPrepare)
{
    // The bands are so broad that a cut reaches far down; how far depends on the centre: at 50 Hz
    // a 2 kHz cut to 0.1 still gives 0.16, a 5 kHz cut only 0.33.
    BoundEffect<QFEqualiser> eq;
    eq.common.gain2.setStoredTyped (0.1f);
    eq.effect.prepare (sampleRate, blockSize);
    EXPECT_NEAR (gainAt (eq, 2000.0), 0.1, 0.002);
    EXPECT_NEAR (gainAt (eq, 50.0), 0.16, 0.01);

    eq.common.freq2.setStoredTyped (5000.0f);
    EXPECT_NEAR (gainAt (eq, 5000.0), 0.1, 0.002);
    EXPECT_NEAR (gainAt (eq, 50.0), 0.33, 0.01);
}

TEST (Equaliser, StaysStableWhereTheHighBandIsAboveHalfTheSampleRate)
{
    // At 32 kHz the default high band (20 kHz) lies above half the rate; it is kept just below it.
    constexpr double lowRate = 32000.0;
    BoundEffect<QFEqualiser> eq;
    eq.common.gain1.setStoredTyped (1.9f);
    eq.effect.prepare (lowRate, blockSize);
    auto buffer = testsupport::makeSine (2, 32000, 1000.0, lowRate, 0.5f);
    eq.render (buffer, blockSize);
    EXPECT_FALSE (testsupport::hasAbnormalSamples (buffer));
    // Only the second half of the one-second buffer is judged, which leaves out the start-up. A
    // 0.5 sine boosted by 1.9 peaks at 0.95, well under the limit.
    EXPECT_LT (buffer.getMagnitude (0, 16000, 16000), 2.0f);
}
