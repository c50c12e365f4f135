#include "effects/QFDistortion.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

using QFEffects::QFDistortion;
using testsupport::BoundEffect;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;
constexpr double fundamental = 441.0; // one period in 100 samples
constexpr int testLength = 8800;      // whole periods of the fundamental and of every harmonic

juce::AudioBuffer<float> distortedSine (float drive, float dryWet, float amplitude = 0.5f)
{
    BoundEffect<QFDistortion> distortion;
    distortion.common.drive.setStoredTyped (drive);
    distortion.common.dryWet.setStoredTyped (dryWet);
    distortion.effect.prepare (sampleRate, blockSize);
    auto buffer = testsupport::makeSine (2, testLength, fundamental, sampleRate, amplitude);
    distortion.render (buffer, blockSize);
    return buffer;
}

/** Amplitude of harmonics 2..9 relative to the fundamental. */
double harmonicShare (const juce::AudioBuffer<float>& buffer)
{
    double harmonics = 0.0;
    for (int h = 2; h < 10; ++h)
        harmonics += std::pow (testsupport::amplitudeAt (buffer, 0, 0, testLength, fundamental * h, sampleRate), 2.0);
    return std::sqrt (harmonics) / testsupport::amplitudeAt (buffer, 0, 0, testLength, fundamental, sampleRate);
}
} // namespace

TEST (Distortion, DriveAddsHarmonicsThatAPureSineLacks)
{
    const auto clean = testsupport::makeSine (1, testLength, fundamental, sampleRate, 0.5f);
    ASSERT_LT (harmonicShare (clean), 1.0e-4);

    // Drive 0.2 leaves the shape alone; the default 0.7 and full drive add strong harmonics.
    EXPECT_LT (harmonicShare (distortedSine (0.2f, 1.0f)), 1.0e-4);
    const auto medium = harmonicShare (distortedSine (0.7f, 1.0f));
    const auto full = harmonicShare (distortedSine (1.0f, 1.0f));
    EXPECT_GT (medium, 0.1);
    EXPECT_GT (full, 0.1);
    // The sine passes make the harmonics odd: a symmetric curve adds no second harmonic.
    const auto driven = distortedSine (1.0f, 1.0f);
    EXPECT_LT (testsupport::amplitudeAt (driven, 0, 0, testLength, 2 * fundamental, sampleRate),
               0.01 * testsupport::amplitudeAt (driven, 0, 0, testLength, 3 * fundamental, sampleRate));
}

TEST (Distortion, OutputLevelFallsWithTheDrive)
{
    // Drive 0.2 passes the signal at 0.87 times its level, plus a last-bit dither.
    const auto passed = distortedSine (0.2f, 1.0f);
    const auto input = testsupport::makeSine (2, testLength, fundamental, sampleRate, 0.5f);
    for (int i = 0; i < testLength; i += 7)
        ASSERT_NEAR (passed.getSample (1, i), 0.87f * input.getSample (1, i), 1.0e-6f) << i;

    // Full drive: a near-square wave at 0.35.
    EXPECT_NEAR (distortedSine (1.0f, 1.0f).getMagnitude (0, testLength), 0.35f, 0.01f);
}

TEST (Distortion, DryWetBlendsTheDryAndTheShapedSignal)
{
    const auto input = testsupport::makeSine (2, testLength, fundamental, sampleRate, 0.5f);
    const auto wet = distortedSine (1.0f, 1.0f);
    const auto dry = distortedSine (1.0f, 0.0f);
    const auto half = distortedSine (1.0f, 0.3f);
    for (int i = 0; i < testLength; i += 11)
    {
        ASSERT_NEAR (dry.getSample (0, i), input.getSample (0, i), 1.0e-6f) << i;
        ASSERT_NEAR (half.getSample (0, i), 0.7f * input.getSample (0, i) + 0.3f * wet.getSample (0, i), 1.0e-6f) << i;
    }
}

TEST (Distortion, SilenceBecomesANoiseFloorFarBelowHearing)
{
    BoundEffect<QFDistortion> distortion;
    distortion.effect.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> silence (2, 44100);
    silence.clear();
    distortion.render (silence, blockSize);

    EXPECT_FALSE (testsupport::hasAbnormalSamples (silence));
    EXPECT_GT (silence.getMagnitude (0, 44100), 0.0f);
    EXPECT_LT (silence.getMagnitude (0, 44100), 1.0e-12f);
}

TEST (Distortion, NearZeroGuardStartsWithItsFixedSequence)
{
    QFDistortion::NearZeroGuard guard;
    for (const int expected : { 1, 2, 15, 16, 8, 4 })
        EXPECT_EQ (guard.nextStep(), expected);
}

TEST (Distortion, DriveFromADocumentFarAboveItsRangeIsLimited)
{
    // Unlimited, a drive of 1000 would run about 25 million sine passes per sample.
    const auto hostile = distortedSine (1000.0f, 1.0f);
    const auto full = distortedSine (1.0f, 1.0f);
    for (int i = 0; i < testLength; i += 5)
        ASSERT_NEAR (hostile.getSample (0, i), full.getSample (0, i), 1.0e-6f) << i;
}
