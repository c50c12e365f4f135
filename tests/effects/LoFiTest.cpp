/*
 * Exercises an effect that coarsens sample values to a grid, holds samples in groups and adds
 * noise. The rig is prepared first, then set fully wet and run on silence until the mix has
 * settled, so a test's signal meets a steady effect. Most tests copy an input, render the copy in
 * place and compare the two. Noise is measured by rendering silence with the coarsening switched
 * off. Two static helpers, the noise generator and the rounding function, are also tested
 * directly.
 */
#include "effects/QFLoFi.h"
#include "parameters/QFModulationConnection.h"
#include "parameters/QFModulationSource.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

#include <set>

using QFEffects::QFLoFi;

namespace
{
/** A lo-fi effect that only coarsens and holds: no noise, fully wet. */
struct WetLoFi : testsupport::BoundEffect<QFLoFi>
{
    // The prepared block size matters to tests that hold samples, because groups restart with
    // every block.
    explicit WetLoFi (int steps, int hold = 1, int preparedBlockSize = testsupport::defaultBlockSize)
    {
        prepare (sampleRate, preparedBlockSize);
        common.dryWet.setStoredTyped (1.0f);
        common.bit.setStoredTyped (steps);
        common.rate.setStoredTyped (hold);
        settle();
    }

    /** Lets the mixer glide to the mix set here (a prepared mixer ramps to a new mix over 50 ms). */
    void settle()
    {
        // 60 ms outlasts the 50 ms ramp. Call settle() again after any later change of dryWet, or
        // the first samples are still mixed at passing values.
        juce::AudioBuffer<float> silence (2, testsupport::samplesOf (0.06));
        silence.clear();
        render (silence);
    }
};

// Pools all channels and compares exactly, so two values a rounding error apart count as two
// levels, while 0.0 and -0.0 count as one.
std::set<float> distinctLevels (const juce::AudioBuffer<float>& buffer)
{
    std::set<float> levels;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            levels.insert (buffer.getSample (ch, i));
    return levels;
}

/** Every output sample is a multiple of 1 / steps, reached from the input toward zero. */
void expectCoarsenedTowardZero (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                int steps)
{
    const auto stepSize = 1.0f / (float) steps;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto in = input.getSample (0, i);
        const auto out = output.getSample (0, i);
        // With 4 steps, 0.9 must become 0.75: a whole number of quarters, no farther from zero
        // than the input and less than 0.25 away. Rounding to the nearest step would give 1.0 and
        // fail the second check. Only channel 0 is read.
        ASSERT_NEAR (out * (float) steps, std::round (out * (float) steps), 1.0e-4f) << i;
        ASSERT_LE (std::abs (out), std::abs (in) + 1.0e-6f) << i;
        ASSERT_LT (std::abs (in - out), stepSize) << i;
    }
}

// Below 1 so that the outermost level is out of reach: 0.99 x 4 = 3.96, which leaves 3 levels on
// each side of zero.
constexpr float nearFullScale = 0.99f;

float standardDeviation (const juce::AudioBuffer<float>& buffer, int channel)
{
    // Root of the mean square minus the squared mean, summed in double to limit rounding over long
    // buffers. The buffer must hold at least one sample, as its length is the divisor.
    double sum = 0.0, squares = 0.0;
    const int n = buffer.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        sum += buffer.getSample (channel, i);
        squares += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    }
    const auto mean = sum / n;
    return (float) std::sqrt (squares / n - mean * mean);
}
} // namespace

TEST (LoFi, CoarsensToStepsOfOneOverTheStepCount)
{
    for (int steps : { 1, 2, 4, 8, 16, 32 })
    {
        SCOPED_TRACE (steps);
        WetLoFi rig (steps);
        const auto input = testsupport::makeSine (2, 4410, 50.0, testsupport::defaultSampleRate, nearFullScale);
        auto output = input;
        rig.render (output);

        expectCoarsenedTowardZero (input, output, steps);
        // The levels of a near-full-scale sine: every multiple of 1 / steps inside +-0.99.
        EXPECT_EQ ((int) distinctLevels (output).size(), 2 * (int) std::floor (nearFullScale * (float) steps) + 1);
    }
}

TEST (LoFi, TheTopOfAModulatedStepRangeStillCoarsens)
{
    // A setting of 33 passes the signal through, so this shows that the pass-through applies to
    // that one value and not to larger ones.
    WetLoFi rig (QFLoFi::maxSteps);
    QFModulationSource source;
    source.setValue (1.0f); // one step beyond 33: 34 steps
    // Declared after the source and the rig, so it is destroyed before either of them.
    QFModulationConnection link (source, rig.common.bit);
    link.install();

    const auto input = testsupport::makeSine (2, 4410, 50.0, testsupport::defaultSampleRate, nearFullScale);
    auto output = input;
    rig.render (output);
    expectCoarsenedTowardZero (input, output, 34);
    EXPECT_EQ ((int) distinctLevels (output).size(), 2 * 33 + 1);
}

TEST (LoFi, ThirtyThreeStepsLeaveTheSignalAsItIsWhateverTheHold)
{
    // The longest hold would show at once on a sine, so exact equality proves that the hold is
    // skipped too.
    WetLoFi rig (QFLoFi::maxSteps, QFLoFi::maxHold);
    const auto input = testsupport::makeSine (2, 2000, 1234.5, testsupport::defaultSampleRate, 0.7f);
    auto output = input;
    rig.render (output);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << "/" << i;
}

TEST (LoFi, HoldRepeatsTheFirstSampleOfEachGroupRestartingEveryBlock)
{
    // A staircase already on the 32-step grid, so only the holding changes it.
    juce::AudioBuffer<float> staircase (2, 1000);
    // Runs from -30/32 to 29/32 and starts over every 60 samples. Neighbours always differ, so a
    // repeated sample cannot go unnoticed.
    for (int i = 0; i < staircase.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            staircase.setSample (ch, i, (float) (i % 60 - 30) / 32.0f);

    for (int hold : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (hold);
        // One below maxSteps gives 32 steps; at maxSteps itself the hold would have no effect.
        WetLoFi rig (QFLoFi::maxSteps - 1, hold, 100);
        auto output = staircase;
        rig.render (output);

        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // Distance back to the first sample of the group. With a hold of 3, sample 99 starts a
            // group that the block end cuts to one sample, and sample 100 starts a new one.
            const int inGroup = (i % rig.blockSize) % hold;
            ASSERT_EQ (output.getSample (1, i), staircase.getSample (1, i - inGroup)) << i;
        }
    }

    // Four-sample groups in a block of six: x0 x0 x0 x0 x4 x4.
    WetLoFi rig (QFLoFi::maxSteps - 1, 4, 6);
    juce::AudioBuffer<float> six (2, 6);
    for (int i = 0; i < 6; ++i)
        for (int ch = 0; ch < 2; ++ch)
            six.setSample (ch, i, (float) (i + 1) / 32.0f); // already on the 32-step grid
    rig.render (six);
    const float expected[] = { 1, 1, 1, 1, 5, 5 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (six.getSample (0, i), expected[i] / 32.0f) << i;
}

TEST (LoFi, NoiseFollowsTheAmountAndIsOffAtOrBelowOneSixth)
{
    struct NoiseCase
    {
        float amount;
        float expectedDeviation; // 10^((amount x 120 - 120) / 20), or none at -100 dB and below
    };
    // An amount of 1/6 lands on -100 dB and must be silent, 0.5 gives -60 dB or 0.001, and 1 gives
    // 0 dB or 1.
    for (const auto& c : { NoiseCase { 0.0f, 0.0f }, NoiseCase { 1.0f / 6.0f, 0.0f }, NoiseCase { 0.5f, 1.0e-3f },
                           NoiseCase { 1.0f, 1.0f } })
    {
        SCOPED_TRACE (c.amount);
        WetLoFi rig (QFLoFi::maxSteps);
        rig.effect.seedRandomGenerator (20240611);
        rig.common.noiseAmount.setStoredTyped (c.amount);
        juce::AudioBuffer<float> silence (2, 44100);
        silence.clear();
        rig.render (silence);

        // The tolerance is 3% of the expected value, hence zero for the silent cases: there the
        // output must have no spread at all.
        EXPECT_NEAR (standardDeviation (silence, 0), c.expectedDeviation, 0.03f * c.expectedDeviation);
        for (int i = 0; i < silence.getNumSamples(); ++i)
            ASSERT_EQ (silence.getSample (0, i), silence.getSample (1, i)) << "the same noise on both channels";
    }
}

TEST (LoFi, NoiseRepeatsWithTheSameSeed)
{
    std::vector<float> runs[2];
    for (auto& noise : runs)
    {
        WetLoFi rig (QFLoFi::maxSteps);
        // Seeded after the rig has settled, so both runs start from the same generator state when
        // the noise is turned up.
        rig.effect.seedRandomGenerator (5);
        rig.common.noiseAmount.setStoredTyped (1.0f);
        juce::AudioBuffer<float> silence (2, 1000);
        silence.clear();
        rig.render (silence);
        noise.assign (silence.getReadPointer (0), silence.getReadPointer (0) + silence.getNumSamples());
    }
    EXPECT_EQ (runs[0], runs[1]);
}

TEST (LoFi, GaussianNoiseHasUnitDeviationAndAnyLength)
{
    // The odd length leaves a single value over for a generator that works in pairs.
    const auto noise = QFLoFi::makeGaussianNoise (100001);
    ASSERT_EQ (noise.size(), 100001);
    double sum = 0.0, squares = 0.0;
    int beyondThreeSigma = 0;
    for (auto v : noise)
    {
        sum += v;
        squares += (double) v * v;
        beyondThreeSigma += std::abs (v) > 3.0f ? 1 : 0;
    }
    EXPECT_NEAR (sum / noise.size(), 0.0, 0.02);
    EXPECT_NEAR (std::sqrt (squares / noise.size()), 1.0, 0.02);
    // About 270 of the 100001 values should lie beyond 3. A uniform distribution with unit
    // deviation ends near 1.73 and would have none.
    EXPECT_NEAR (beyondThreeSigma / (double) noise.size(), 0.0027, 0.001); // a normal, not a uniform, shape
    EXPECT_EQ (QFLoFi::makeGaussianNoise (0).size(), 0);
}

TEST (LoFi, DryWetBlendsTheCoarsenedSignalWithTheInput)
{
    WetLoFi rig (2);
    rig.common.dryWet.setStoredTyped (0.25f);
    rig.settle();

    const auto input = testsupport::makeSine (2, 4410, 50.0, testsupport::defaultSampleRate, 0.8f);
    auto output = input;
    rig.render (output);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto x = input.getSample (0, i);
        // Two steps make a step of 0.5: for x = 0.8 the remainder is 0.3, coarse is 0.5 and the
        // mix is 0.6 + 0.125 = 0.725.
        const auto coarse = x - std::fmod (x, 0.5f);
        ASSERT_NEAR (output.getSample (0, i), 0.75f * x + 0.25f * coarse, 1.0e-6f) << i;
    }
}

TEST (LoFi, ABufferLongerThanPreparedIsProcessedWhole)
{
    WetLoFi rig (4, 1, 64);
    const auto input = testsupport::makeSine (2, 1000, 50.0, testsupport::defaultSampleRate, 0.9f);
    auto output = input;
    // Calls process directly because render would cut the buffer into blocks of the prepared size.
    rig.effect.process (output, rig.midi); // one call, sixteen times the prepared length
    expectCoarsenedTowardZero (input, output, 4);
}

TEST (LoFi, CoarseningMatchesTheRemainderRuleToTheBit)
{
    juce::Random random (11);
    std::vector<float> values;
    for (int i = 0; i < 20000; ++i)
        values.push_back ((random.nextFloat() * 2.0f - 1.0f) * 8.0f);
    for (int steps = 1; steps <= 34; ++steps)
        for (int k = -40; k <= 40; ++k)
        {
            // Exact multiples of the float step and their neighbours, where a rounded quotient would slip.
            const auto multiple = (float) k * (1.0f / (float) steps);
            // The float just below 0.75 must drop to 0.5 with 4 steps, while 0.75 itself stays; a
            // quotient rounded up would lift the first to 0.75.
            values.insert (values.end(),
                           { multiple, std::nextafter (multiple, 100.0f), std::nextafter (multiple, -100.0f) });
        }
    // Zeros, tiny values and large ones: 1.0e6 at 34 steps is 34 million steps, past the 2^24 up
    // to which a float holds every whole number.
    values.insert (values.end(), { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 1.0e6f, -3.0e5f });

    for (int steps = 1; steps <= 34; ++steps)
    {
        const auto stepSize = 1.0f / (float) steps;
        // Every value meets every step size, not just the one it was built from. The comparison is
        // exact, though 0.0 and -0.0 count as equal.
        for (auto x : values)
        {
            const auto expected = x - std::fmod (x, stepSize);
            ASSERT_EQ (QFLoFi::towardZeroMultiple (x, stepSize), expected) << x << " steps " << steps;
        }
    }
}
