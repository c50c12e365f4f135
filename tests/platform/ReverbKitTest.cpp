/*
 * Checks the reverb through its plain function calls, feeding an impulse to a new instance and
 * measuring what comes out. Each instance gets its whole parameter array in one call before any
 * audio. The first test carries one instance from impulse through reset to silence, so its steps
 * depend on their order.
 */
#include "platform/QFReverbKit.h"
#include "support/EffectTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace
{
// Lets a failed ASSERT, which returns from the test early, still free the instance.
struct KitDestroyer
{
    void operator() (QFReverbKitInstance* instance) const noexcept { qrevDestroy (instance); }
};
using Kit = std::unique_ptr<QFReverbKitInstance, KitDestroyer>;
} // namespace

TEST (ReverbKit, ProcessesInPlaceAndResetClearsTheTail)
{
    const juce::ScopedNoDenormals noDenormals;
    Kit kit (qrevCreate (48000.0f));
    ASSERT_NE (kit, nullptr);
    const std::array<float, qrevNumParameters> parameters { 1.0f, 0.5f, 0.5f, 1.0f, 0.0f };
    qrevSetParameters (kit.get(), parameters.data());

    auto buffer = testsupport::makeImpulse (2, 9600);
    qrevProcess (kit.get(), buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), buffer.getNumSamples());
    // The second half starts 4800 samples, 100 ms at 48 kHz, after the block's start, so what
    // sounds there is tail.
    EXPECT_GT (buffer.getMagnitude (4800, 4800), 1.0e-3f);

    // Separate output buffers give the same result as in place.
    Kit other (qrevCreate (48000.0f));
    qrevSetParameters (other.get(), parameters.data());
    const auto input = testsupport::makeImpulse (2, 9600);
    juce::AudioBuffer<float> output (2, 9600);
    qrevProcess (other.get(), input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), 9600);
    // Equality is exact, so both instances must start from the same state.
    for (int i = 0; i < 9600; i += 17)
        ASSERT_EQ (output.getSample (1, i), buffer.getSample (1, i)) << i;

    // Without this the tail measured above would run on into the silent block.
    qrevReset (kit.get());
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    qrevProcess (kit.get(), silence.getArrayOfReadPointers(), silence.getArrayOfWritePointers(), 4800);
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);
}

TEST (ReverbKit, ValuesOutsideTheirRangeAreLimited)
{
    const juce::ScopedNoDenormals noDenormals;
    Kit kit (qrevCreate (44100.0f));
    // NaN compares false with both limits, so a plain clamp can let it through.
    const std::array<float, qrevNumParameters> parameters { 7.0f, -3.0f, 1.0e9f,
                                                            std::numeric_limits<float>::quiet_NaN(), 50.0f };
    qrevSetParameters (kit.get(), parameters.data());
    auto buffer = testsupport::makeImpulse (2, 44100);
    qrevProcess (kit.get(), buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), buffer.getNumSamples());
    EXPECT_FALSE (testsupport::hasAbnormalSamples (buffer));
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f); // a mix above 1 is fully wet: no direct sound
    EXPECT_LT (buffer.getMagnitude (0, 44100), 1.0f);

    // A unique_ptr skips its deleter when empty, so only a direct call gets here with null.
    qrevDestroy (nullptr); // allowed, does nothing
}
