#include "effects/QFCompressor.h"
#include "effects/QFLimiter.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

using QFEffects::QFCompressor;
using QFEffects::QFLimiter;
using testsupport::BoundEffect;

namespace
{
constexpr double toneHz = 200.0;

/** The steady gain an effect gives a sine: output peak over input peak in the last quarter second
    of one second. */
template <typename Effect>
float steadyGain (BoundEffect<Effect>& rig, float amplitude)
{
    auto signal =
        testsupport::makeSine (2, testsupport::samplesOf (1.0), toneHz, testsupport::defaultSampleRate, amplitude);
    rig.render (signal);
    const int tail = testsupport::samplesOf (0.25);
    return testsupport::peak (signal, signal.getNumSamples() - tail, tail) / amplitude;
}

float decibels (float gain)
{
    return juce::Decibels::gainToDecibels (gain);
}
} // namespace

TEST (Compressor, ReducesGainAboveTheThresholdByTheRatioAndNotBelowIt)
{
    struct Case
    {
        float threshold; // linear amplitude
        float ratio;
        float amplitude;
    };
    const Case cases[] = {
        { QFEffectVocabulary::compressorThresholdDefault, 2.0f, 1.0f },  // a new compressor at 0 dBFS: 13 dB over
        { QFEffectVocabulary::compressorThresholdDefault, 2.0f, 0.05f }, // -26 dB: well below
        { 0.1f, 4.0f, 0.5f }, // -20 dB threshold compresses what lies above it
        { 0.1f, 20.0f, 0.9f },
        { 1.0f, 20.0f, 0.9f }, // a 0 dB threshold leaves anything below full scale alone
        { 0.1f, 1.0f, 1.0f },  // ratio 1 changes nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.threshold << " " << c.ratio << " " << c.amplitude);
        BoundEffect<QFCompressor> rig;
        rig.prepare();
        rig.common.threshold.setStoredTyped (c.threshold);
        rig.common.ratio.setStoredTyped (c.ratio);

        // Above the threshold the level rises by 1 / ratio of the input's rise.
        const auto overDb = std::max (0.0f, decibels (c.amplitude / c.threshold));
        const auto expectedReductionDb = overDb - overDb / c.ratio;
        EXPECT_NEAR (-decibels (steadyGain (rig, c.amplitude)), expectedReductionDb, 0.3f);
    }
}

TEST (Compressor, DryWetBlendsTheInputBack)
{
    BoundEffect<QFCompressor> wet, half;
    wet.prepare();
    half.prepare();
    half.common.dryWet.setStoredTyped (0.5f);
    half.effect.prepare (BoundEffect<QFCompressor>::sampleRate, half.blockSize);
    const auto compressedGain = steadyGain (wet, 1.0f);
    EXPECT_LT (compressedGain, 0.6f);
    EXPECT_NEAR (steadyGain (half, 1.0f), 0.5f + 0.5f * compressedGain, 0.01f);
}

TEST (Compressor, ReleaseSetsHowFastTheGainRecovers)
{
    // A burst 13 dB over the threshold, then a quiet tone below it: the gain needs the release
    // time to recover.
    for (float releaseMs : { 10.0f, 300.0f })
    {
        BoundEffect<QFCompressor> rig;
        rig.prepare();
        rig.common.release.setStoredTyped (releaseMs);
        auto loud =
            testsupport::makeSine (2, testsupport::samplesOf (0.3), toneHz, testsupport::defaultSampleRate, 1.0f);
        rig.render (loud);
        auto quiet =
            testsupport::makeSine (2, testsupport::samplesOf (0.1), toneHz, testsupport::defaultSampleRate, 0.05f);
        rig.render (quiet);
        // One period of the tone, 20 ms after the burst.
        const auto recovery =
            testsupport::peak (quiet, testsupport::samplesOf (0.02), testsupport::samplesOf (0.005)) / 0.05f;
        if (releaseMs < 100.0f)
            EXPECT_GT (recovery, 0.99f) << "recovered within 20 ms";
        else
            EXPECT_LT (recovery, 0.8f) << "still held down after 20 ms";
    }
}

TEST (Limiter, OutputStaysUnderItsCeilingForAHotSignal)
{
    struct Case
    {
        float threshold;
        bool compensate;
        float ceiling;
    };
    // With compensation the limited signal is brought up to full scale; without, it peaks at the
    // threshold.
    for (const auto& c : { Case { 1.0f, true, 1.0f }, Case { 0.5f, true, 1.0f }, Case { 0.5f, false, 0.5f },
                           Case { 0.1f, false, 0.1f }, Case { 0.0f, false, 1.0e-5f } })
    {
        SCOPED_TRACE (testing::Message() << c.threshold << " " << c.compensate);
        BoundEffect<QFLimiter> rig;
        rig.prepare();
        rig.common.threshold.setStoredTyped (c.threshold);
        rig.common.compensateGain.setStoredTyped (c.compensate);

        juce::Random random (7);
        juce::AudioBuffer<float> hot (2, testsupport::samplesOf (0.5));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hot.getNumSamples(); ++i)
                hot.setSample (ch, i, 8.0f * (random.nextFloat() * 2.0f - 1.0f) + 3.0f * std::sin (0.01f * (float) i));
        rig.render (hot);

        const auto peak = testsupport::peak (hot, 0, hot.getNumSamples());
        EXPECT_LE (peak, c.ceiling * 1.0001f);
        EXPECT_GT (peak, c.ceiling * 0.5f); // limited, not silenced
    }
}

TEST (Limiter, SwitchingCompensationOffLowersTheOutputByTheThreshold)
{
    float levels[2];
    for (bool compensate : { true, false })
    {
        BoundEffect<QFLimiter> rig;
        rig.prepare();
        rig.common.threshold.setStoredTyped (0.5f);
        rig.common.compensateGain.setStoredTyped (compensate);
        auto signal =
            testsupport::makeSine (2, testsupport::samplesOf (0.5), toneHz, testsupport::defaultSampleRate, 0.3f);
        rig.render (signal);
        levels[compensate ? 0 : 1] = signal.getRMSLevel (0, signal.getNumSamples() / 2, signal.getNumSamples() / 2);
    }
    EXPECT_NEAR (decibels (levels[1] / levels[0]), -6.02f, 0.05f);
}

TEST (Limiter, ThresholdInDecibelsStopsAtMinusOneHundred)
{
    EXPECT_FLOAT_EQ (QFLimiter::thresholdDecibels (1.0f), 0.0f);
    EXPECT_NEAR (QFLimiter::thresholdDecibels (0.5f), -6.0206f, 1.0e-4f);
    EXPECT_FLOAT_EQ (QFLimiter::thresholdDecibels (0.0f), -100.0f);
    EXPECT_FLOAT_EQ (QFLimiter::thresholdDecibels (-0.5f), -100.0f);
    EXPECT_FLOAT_EQ (QFLimiter::thresholdDecibels (1.0e-7f), -100.0f);
}
