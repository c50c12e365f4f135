#include "platform/QFShifterKitPitchResampler.h"

#include "support/ThreadCallCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr double highestRatio = 8.0;
constexpr int callLength = 32;

/** Pushes the input's samples as the resampler has room and collects numOutputs outputs of channel
    0, changing the ratio before every call as ratioAt says. */
std::vector<float> resample (QFShifterKitPitchResampler& resampler, const std::function<float (int)>& input,
                             const std::function<double (int)>& ratioAt, int numOutputs)
{
    std::vector<float> out, left (callLength), right (callLength);
    float* outputs[] = { left.data(), right.data() };
    int pushed = 0;
    for (int call = 0; (int) out.size() < numOutputs; ++call)
    {
        resampler.setRatio (ratioAt (call));
        while (resampler.getAvailable() < callLength)
        {
            const int n = std::min (resampler.getFreeSpace(), 64);
            auto* const* into = resampler.getWritePointers();
            for (int i = 0; i < n; ++i)
                into[0][i] = into[1][i] = input (pushed + i);
            resampler.push (n);
            pushed += n;
        }
        const int made = resampler.produce (outputs, callLength);
        out.insert (out.end(), left.begin(), left.begin() + made);
    }
    out.resize ((size_t) numOutputs);
    return out;
}

double frequencyOf (const std::vector<float>& samples, int from)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = (size_t) from + 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double at = (double) (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
            if (crossings++ == 0)
                first = at;
            last = at;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

float rmsOf (const std::vector<float>& samples, int from)
{
    double sum = 0.0;
    for (size_t i = (size_t) from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    return (float) std::sqrt (sum / (double) (samples.size() - (size_t) from));
}

std::function<float (int)> sineAt (double frequency)
{
    return [frequency] (int i) { return 0.5f * (float) std::sin (2.0 * M_PI * frequency * i / rate); };
}
} // namespace

// A stream read r times faster sounds r times higher, at its level, from the first output on.
TEST (ShifterKitPitchResampler, ChangesTheFrequencyByTheRatioAtItsLevel)
{
    for (const double ratio : { 0.25, 0.5, 0.8909, 1.0, 1.5, 2.0, 4.0 })
    {
        SCOPED_TRACE (ratio);
        QFShifterKitPitchResampler resampler (2, highestRatio, callLength);
        const double frequency = 1000.0 / std::max (1.0, ratio);
        const auto out = resample (resampler, sineAt (frequency), [ratio] (int) { return ratio; }, 8192);
        EXPECT_NEAR (frequencyOf (out, 1024) / (frequency * ratio), 1.0, 0.001);
        EXPECT_NEAR (rmsOf (out, 1024), 0.5f / std::sqrt (2.0f), 0.005f);
    }
}

// What lies above the lower rate's half is taken out, not folded back: a tone at 0.8 of the half
// rate read twice as fast has nowhere to go.
TEST (ShifterKitPitchResampler, ReadingFasterDoesNotAlias)
{
    QFShifterKitPitchResampler resampler (2, highestRatio, callLength);
    const auto out = resample (resampler, sineAt (0.8 * rate / 2.0), [] (int) { return 2.0; }, 8192);
    EXPECT_LT (rmsOf (out, 1024), 0.5f / std::sqrt (2.0f) * 1.0e-3f) << "below -60 dB";

    // Positive control: within the band a tone passes.
    QFShifterKitPitchResampler control (2, highestRatio, callLength);
    const auto passed = resample (control, sineAt (0.2 * rate / 2.0), [] (int) { return 2.0; }, 8192);
    EXPECT_GT (rmsOf (passed, 1024), 0.3f);
}

// No delay: a click at input sample k comes out at output sample k / ratio, and a constant at
// exactly its level, whatever the ratio does from call to call.
TEST (ShifterKitPitchResampler, AddsNoDelayAndKeepsAConstantExact)
{
    constexpr int click = 3000;
    for (const double ratio : { 0.5, 1.0, 1.25, 3.0 })
    {
        QFShifterKitPitchResampler resampler (2, highestRatio, callLength);
        const auto out = resample (resampler, [] (int i) { return i == click ? 1.0f : 0.0f; },
                                   [ratio] (int) { return ratio; }, 8192);
        const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return a < b; });
        EXPECT_NEAR ((double) (peak - out.begin()), click / ratio, 1.0) << ratio;
    }

    QFShifterKitPitchResampler resampler (2, highestRatio, callLength);
    const auto out =
        resample (resampler, [] (int) { return 0.25f; }, [] (int call) { return 0.3 + (call % 7) * 0.9; }, 4096);
    for (size_t i = 512; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.25f, 1.0e-6f) << i;
}

// Once made, resampling and changing the ratio allocate nothing and take no lock.
TEST (ShifterKitPitchResampler, AllocatesNothingOnceMade)
{
    if (! testsupport::ThreadCallCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer stands in for the counted calls";
    QFShifterKitPitchResampler resampler (2, highestRatio, callLength);
    std::vector<float> left (callLength), right (callLength);
    float* outputs[] = { left.data(), right.data() };
    const testsupport::ThreadCallCounter::Scope counter;
    for (int call = 0; call < 4000; ++call)
    {
        resampler.setRatio (std::pow (2.0, 3.0 * std::sin (call * 0.05)));
        while (resampler.getAvailable() < callLength)
        {
            const int n = std::min (resampler.getFreeSpace(), 128);
            auto* const* into = resampler.getWritePointers();
            for (int i = 0; i < n; ++i)
                into[0][i] = into[1][i] = (float) std::sin (call + i);
            resampler.push (n);
        }
        resampler.produce (outputs, callLength);
    }
    EXPECT_EQ (counter.get().allocations, 0);
    EXPECT_EQ (counter.get().locks, 0);
}
