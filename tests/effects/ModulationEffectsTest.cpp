#include "effects/QFChorus.h"
#include "effects/QFPhaser.h"
#include "parameters/QFModulationConnection.h"
#include "parameters/QFModulationSource.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using QFEffects::QFChorus;
using QFEffects::QFPhaser;
using testsupport::BoundEffect;

namespace
{
/** The largest change of a level curve over lag windows, relative to the curve's whole swing. */
float mismatchAfter (const std::vector<float>& levels, int lag)
{
    const auto [low, high] = std::minmax_element (levels.begin(), levels.end());
    float largest = 0.0f;
    for (size_t i = 0; i + (size_t) lag < levels.size(); ++i)
        largest = std::max (largest, std::abs (levels[i + (size_t) lag] - levels[i]));
    return largest / (*high - *low);
}

float swing (const std::vector<float>& levels)
{
    const auto [low, high] = std::minmax_element (levels.begin(), levels.end());
    return *high / *low;
}

/** Renders a steady sine whose period is exactly one level window, and returns the window levels
    after the first 0.2 s. */
template <typename Effect>
std::vector<float> levelsOfSteadySine (BoundEffect<Effect>& rig, int samplesPerPeriod, double seconds = 2.2)
{
    auto signal =
        testsupport::makeSine (2, testsupport::samplesOf (seconds), BoundEffect<Effect>::sampleRate / samplesPerPeriod,
                               testsupport::defaultSampleRate, 0.5f);
    rig.render (signal);
    return testsupport::windowRms (signal, 0, testsupport::samplesOf (0.2), samplesPerPeriod);
}

int windowsPerCycle (float rateHz, int window)
{
    return (int) std::lround (BoundEffect<QFChorus>::sampleRate / rateHz / window);
}

struct SweepCase
{
    float rateHz;
    float depth;
    float minimumSwing;
};

/** Asserts that the level of a steady sine swings and repeats at the rate of the sweep, not at
    half of it. */
template <typename Effect>
void expectSweepAtRate (BoundEffect<Effect>& rig, const SweepCase& c, int samplesPerPeriod)
{
    SCOPED_TRACE (testing::Message() << "rate " << c.rateHz << " depth " << c.depth);
    const auto levels = levelsOfSteadySine (rig, samplesPerPeriod);
    const auto cycle = windowsPerCycle (c.rateHz, samplesPerPeriod);
    EXPECT_GT (swing (levels), c.minimumSwing);
    EXPECT_LT (mismatchAfter (levels, cycle), 0.05f);
    EXPECT_GT (mismatchAfter (levels, cycle / 2), 0.3f);
}

constexpr int chorusWindow = 147; // 300 Hz
constexpr int phaserWindow = 490; // 90 Hz, inside the default sweep
} // namespace

TEST (Chorus, ASteadySineSwellsAtTheRate)
{
    BoundEffect<QFChorus> fresh; // 2 Hz, depth 0.02
    fresh.prepare();
    expectSweepAtRate (fresh, { 2.0f, 0.02f, 1.05f }, chorusWindow);

    for (const auto& c : { SweepCase { 5.0f, 0.02f, 1.05f }, SweepCase { 0.5f, 0.05f, 1.1f } })
    {
        BoundEffect<QFChorus> rig;
        rig.prepare();
        rig.common.rate.setStoredTyped (c.rateHz);
        rig.common.depth.setStoredTyped (c.depth);
        expectSweepAtRate (rig, c, chorusWindow);
    }
}

TEST (Chorus, WithoutDepthTheLevelStaysSteady)
{
    BoundEffect<QFChorus> rig;
    rig.prepare();
    rig.common.depth.setStoredTyped (0.0f);
    EXPECT_LT (swing (levelsOfSteadySine (rig, chorusWindow)), 1.001f);
}

TEST (Chorus, ModulatedMixReachesTheInstanceFromTheNextBlock)
{
    BoundEffect<QFChorus> rig;
    rig.prepare();
    auto warmUp = testsupport::makeSine (2, testsupport::samplesOf (0.2), 300.0, testsupport::defaultSampleRate, 0.5f);
    rig.render (warmUp);

    // A modulation link drives the common mix to fully dry; the instance follows through its binding.
    QFModulationSource source;
    source.setValue (0.0f);
    QFModulationConnection link (source, rig.common.dryWet);
    link.install();

    const auto input =
        testsupport::makeSine (2, testsupport::samplesOf (0.2), 300.0, testsupport::defaultSampleRate, 0.5f);
    auto output = input;
    rig.render (output);
    const int afterMixRamp = testsupport::samplesOf (0.06);
    for (int i = afterMixRamp; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
    EXPECT_NE (output.getSample (0, 10), input.getSample (0, 10)); // still partly wet in the first block
}

TEST (Phaser, ASteadySineSwellsAtTheRate)
{
    BoundEffect<QFPhaser> fresh; // 2 Hz, depth 0.5, centre 25 Hz, feedback 0.5
    fresh.prepare();
    expectSweepAtRate (fresh, { 2.0f, 0.5f, 1.5f }, phaserWindow);

    BoundEffect<QFPhaser> faster;
    faster.prepare();
    faster.common.rate.setStoredTyped (5.0f);
    expectSweepAtRate (faster, { 5.0f, 0.5f, 1.5f }, phaserWindow);
}

TEST (Phaser, WithoutDepthTheLevelStaysSteady)
{
    BoundEffect<QFPhaser> rig;
    rig.prepare();
    rig.common.depth.setStoredTyped (0.0f);
    EXPECT_LT (swing (levelsOfSteadySine (rig, phaserWindow)), 1.01f);
}

TEST (Phaser, CentresBelowTwentyHertzAndNegativeFeedbackShapeTheSound)
{
    // Each pair differs in one setting; were it limited on its way (a centre raised to 20 Hz, a
    // feedback kept positive), the two renderings would come out alike.
    struct Setting
    {
        float centreHz;
        float feedback;
    };
    const std::pair<Setting, Setting> pairs[] = { { { 5.0f, 0.5f }, { 15.0f, 0.5f } },
                                                  { { 25.0f, -1.0f }, { 25.0f, 1.0f } } };

    for (const auto& [a, b] : pairs)
    {
        std::vector<float> levels[2];
        int index = 0;
        for (const auto& setting : { a, b })
        {
            BoundEffect<QFPhaser> rig;
            rig.prepare();
            rig.common.depth.setStoredTyped (1.0f);
            rig.common.centreFrequency.setStoredTyped (setting.centreHz);
            rig.common.feedback.setStoredTyped (setting.feedback);
            levels[index++] = levelsOfSteadySine (rig, phaserWindow, 1.2);
        }
        float largestDifference = 0.0f;
        for (size_t i = 0; i < levels[0].size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (levels[0][i] - levels[1][i]));
        EXPECT_GT (largestDifference, 0.02f) << a.centreHz << "/" << a.feedback;
    }
}
