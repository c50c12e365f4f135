#include "ShifterKitStream.h"
#include "platform/QFShifterKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using shifterkittest::KitStream;
constexpr float rate = 44100.0f;
/** Input pulled in one call from this much on holds a lump of the fast stretcher's work. */
constexpr int lumpInput = 1024;

/** The slope of the samples from first on against their index, by least squares. */
double slopeOf (const std::vector<float>& samples, size_t first)
{
    double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;
    const auto count = (double) (samples.size() - first);
    for (auto i = first; i < samples.size(); ++i)
    {
        const auto x = (double) i;
        sumX += x;
        sumY += samples[i];
        sumXX += x * x;
        sumXY += x * samples[i];
    }
    return (count * sumXY - sumX * sumY) / (count * sumXX - sumX * sumX);
}

/** Where the largest sample of what the stream gave lies. */
long peakOf (const std::vector<float>& given)
{
    long peak = 0;
    for (long i = 0; i < (long) given.size(); ++i)
        if (std::abs (given[(size_t) i]) > std::abs (given[(size_t) peak]))
            peak = i;
    return peak;
}
} // namespace

TEST (ShifterKitFast, KeepsThePitchToTheCent)
{
    for (const double pitch : { 1.5, 0.7, 2.0, 0.5 })
    {
        KitStream stream (441.0, ztxQualityFast);
        stream.set (ztxPropertyPitch, pitch);
        ASSERT_TRUE (stream.play ((int) rate)) << pitch;
        const double cents = 1200.0 * std::log2 (stream.outputFrequency() / (441.0 * pitch));
        EXPECT_NEAR (cents, 0.0, 1.0) << pitch;
    }
}

// The output's length over the input's, as tempo sync and a sound's speed ask. A ramp carries its
// input position in its value: the output's slope is the input read per output sample.
TEST (ShifterKitFast, StretchesToTheTimeRatio)
{
    constexpr int seconds = 4;
    const double rampLength = 8.0 * seconds * rate;
    const auto ramp = [rampLength] (long position) { return (float) ((double) position / rampLength); };
    for (const double timeRatio : { 1.5, 0.75 })
        for (const double pitch : { 1.0, 1.5, 0.7 })
        {
            KitStream stream (ramp, ztxQualityFast, rate);
            stream.set (ztxPropertyPitch, pitch);
            stream.set (ztxPropertyTimeRatio, timeRatio);
            ASSERT_TRUE (stream.play (seconds * (int) rate)) << timeRatio << ", " << pitch;
            // After its first second, away from the start.
            const double inputPerOutput = slopeOf (stream.given, (size_t) rate) * rampLength;
            EXPECT_NEAR (inputPerOutput * timeRatio, 1.0, 0.005) << timeRatio << ", " << pitch;
        }
}

// A note's attack is where its sample starts: the stream's first output sample is its first input
// sample, at any pitch and time ratio, to the sample. Later in a stream the stretch is made of
// pieces of the input, so only at pitch 1 and time ratio 1 does every sample keep its place.
TEST (ShifterKitFast, AClickAtTheStartComesOutFirst)
{
    struct Case
    {
        double pitch, timeRatio;
        long click, expected;
    };
    for (const auto& c : { Case { 1.0, 1.0, 0, 0 }, Case { 1.5, 1.0, 0, 0 }, Case { 0.7, 1.0, 0, 0 },
                           Case { 2.0, 1.5, 0, 0 }, Case { 0.5, 0.75, 0, 0 }, Case { ztxMaxRatio, ztxMinRatio, 0, 0 },
                           Case { ztxMinRatio, ztxMaxRatio, 0, 0 }, Case { 1.0, 1.0, 30000, 30000 } })
    {
        const auto click = [at = c.click] (long position) { return position == at ? 1.0f : 0.0f; };
        KitStream stream (click, ztxQualityFast, rate);
        stream.set (ztxPropertyPitch, c.pitch);
        stream.set (ztxPropertyTimeRatio, c.timeRatio);
        ASSERT_EQ (ztxStartAhead (stream.instance, &stream), ztxOk);
        ASSERT_TRUE (stream.play ((int) c.click + 8192));
        EXPECT_NEAR (peakOf (stream.given), c.expected, 1) << c.pitch << ", " << c.timeRatio;
    }
}

// Its formants move with the pitch: the formant ratio is taken, and changes nothing.
TEST (ShifterKitFast, TakesTheFormantRatioAndIgnoresIt)
{
    const auto play = [] (bool formant)
    {
        KitStream stream (441.0, ztxQualityFast);
        stream.set (ztxPropertyPitch, 2.0);
        if (formant)
        {
            EXPECT_EQ (ztxSetProperty (stream.instance, ztxPropertyFormantRatio, 0.5), ztxOk);
        }
        stream.play (8192);
        return stream.output;
    };
    const auto plain = play (false);
    ASSERT_GT (*std::max_element (plain.begin(), plain.end()), 0.1f);
    EXPECT_EQ (play (true), plain);
}

// The stretcher's work comes in lumps, a sequence at a time (about 70 ms here). Streams started
// together, as a chord's are, must not all take their lumps in the same call, or a block that
// holds many of them takes several times its share.
TEST (ShifterKitFast, StreamsStartedTogetherTakeTheirLumpsInDifferentCalls)
{
    constexpr int streams = 6;
    static const int owners[streams] {};
    const auto input = KitStream::sine (330.0, rate);
    std::vector<std::unique_ptr<KitStream>> chord;
    for (const auto& owner : owners)
    {
        chord.push_back (std::make_unique<KitStream> (input, ztxQualityFast, rate, &owner));
        chord.back()->set (ztxPropertyPitch, 1.5);
        ASSERT_EQ (ztxStartAhead (chord.back()->instance, chord.back().get()), ztxOk);
    }
    for (auto& stream : chord)
        ASSERT_TRUE (stream->play ((int) rate * 2));

    // Past the first lumps, which every stream takes at its start.
    const auto settled = (size_t) (rate / 2 / shifterkittest::piece);
    int mostLumpsInOneCall = 0;
    for (auto call = settled; call < chord.front()->pulledPerCall.size(); ++call)
    {
        const auto lumps =
            std::count_if (chord.begin(), chord.end(),
                           [call] (const auto& stream) { return stream->pulledPerCall[call] >= lumpInput; });
        mostLumpsInOneCall = std::max (mostLumpsInOneCall, (int) lumps);
    }
    EXPECT_LE (mostLumpsInOneCall, 2);
    // Fed at other times, a stream's output need not be the same to the bit (it is not in every
    // build), but no stream falls short of output or strays from the pitch.
    for (auto& stream : chord)
    {
        EXPECT_EQ (stream->given.size(), stream->output.size());
        EXPECT_NEAR (stream->outputFrequency(), 330.0 * 1.5, 0.5);
    }
}
