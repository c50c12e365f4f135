#include "ShifterKitStream.h"
#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitInstance.h"
#include "platform/QFShifterKitPool.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
constexpr float rate = 44100.0f;
using shifterkittest::KitStream;
using shifterkittest::piece;

/** Every quality follows the kit's rules alike. */
struct Quality
{
    const char* name;
    int quality;
};
constexpr Quality qualities[] { { "fine", ztxQualityFine }, { "fast", ztxQualityFast } };

/** The next sample of a sine at half scale, moving phase on by one sample at sampleRate. */
float nextSineSample (double& phase, double frequency, double sampleRate = rate)
{
    const auto value = 0.5f * (float) std::sin (phase);
    phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
    return value;
}

/** A stream pulled by an instance of the kit: a sine on the left and a saw on the right, so that
    what one channel keeps of an earlier stream shows as well as the other's. Both channels of
    what it gives, one after the other. */
std::vector<float> playThrough (QFShifterKitInstance& instance, const std::vector<std::pair<int, double>>& properties,
                                int numSamples, double sampleRate = rate)
{
    struct TwoTones
    {
        static int pull (float* const* channels, int count, void* user)
        {
            auto& tones = *static_cast<TwoTones*> (user);
            for (int i = 0; i < count; ++i, ++tones.position)
            {
                channels[0][i] = nextSineSample (tones.phase, 441.0, tones.sampleRate);
                channels[1][i] =
                    0.4f * (float) (2.0 * std::fmod (330.0 * (double) tones.position / tones.sampleRate, 1.0) - 1.0);
            }
            return count;
        }
        double sampleRate;
        double phase = 0.0;
        long position = 0;
    } tones { sampleRate };

    instance.start (&TwoTones::pull, &tones);
    for (const auto& [property, value] : properties)
        instance.setProperty (property, value);
    instance.startAhead (&tones);
    std::vector<float> left ((size_t) piece), right ((size_t) piece), leftOutput, rightOutput;
    float* outputs[] = { left.data(), right.data() };
    for (int done = 0; done < numSamples; done += piece)
    {
        instance.process (outputs, piece, &tones);
        leftOutput.insert (leftOutput.end(), left.begin(), left.end());
        rightOutput.insert (rightOutput.end(), right.begin(), right.end());
    }
    leftOutput.insert (leftOutput.end(), rightOutput.begin(), rightOutput.end());
    return leftOutput;
}
} // namespace

// An instance goes from stream to stream in the kit's reserve: what a stream gives must not
// depend on what the instance played before, or the same notes would render differently.
TEST (ShifterKit, AStreamSoundsTheSameWhateverItsInstancePlayedBefore)
{
    using Properties = std::vector<std::pair<int, double>>;
    const Properties note { { ztxPropertyBlockSize, ztxMaxBlockSize }, { ztxPropertyPitch, 1.5 } };
    const std::pair<const char*, Properties> before[] = {
        { "the highest pitch", { { ztxPropertyPitch, ztxMaxRatio } } },
        { "the lowest pitch", { { ztxPropertyPitch, ztxMinRatio } } },
        { "the longest stretch", { { ztxPropertyTimeRatio, ztxMaxRatio } } },
        { "the shortest stretch", { { ztxPropertyTimeRatio, ztxMinRatio } } },
        { "both lowest", { { ztxPropertyPitch, ztxMinRatio }, { ztxPropertyTimeRatio, ztxMinRatio } } },
        { "formants kept", { { ztxPropertyPitch, 2.0 }, { ztxPropertyFormantRatio, 0.5 } } },
    };
    for (const double sampleRate : { 44100.0, 48000.0 })
        for (const auto& q : qualities)
        {
            QFShifterKitInstance fresh (2, sampleRate, 0, nullptr, q.quality);
            const auto expected = playThrough (fresh, note, 8192, sampleRate);
            ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.1f) << q.name;

            for (const auto& [name, properties] : before)
            {
                QFShifterKitInstance used (2, sampleRate, 1, nullptr, q.quality);
                playThrough (used, properties, 65536, sampleRate);
                used.clearHistory();
                EXPECT_EQ (playThrough (used, note, 8192, sampleRate), expected)
                    << q.name << " at " << sampleRate << " Hz, after " << name;
            }
        }
}

// The reserve lends instances built or cleared off the audio thread: the start, on the audio
// thread, must not clear the engine's megabytes once more for every note of a chord. An instance
// that played since is reset, so that the next stream does not go on from the last.
TEST (ShifterKit, AStartResetsTheEngineOnlyWhenItPlayedSinceItsLastReset)
{
    const std::vector<std::pair<int, double>> note { { ztxPropertyPitch, 1.5 } };
    for (const auto& q : qualities)
    {
        QFShifterKitInstance instance (2, rate, 0, nullptr, q.quality);
        const auto resetsByStart = [&instance]
        {
            const auto before = instance.getNumResets();
            instance.start (nullptr, nullptr);
            return instance.getNumResets() - before;
        };
        EXPECT_EQ (resetsByStart(), 0) << q.name << ", built";
        playThrough (instance, note, 4096);
        EXPECT_EQ (resetsByStart(), 1) << q.name << ", after a stream";
        playThrough (instance, note, 4096);
        instance.clearHistory();
        EXPECT_EQ (resetsByStart(), 0) << q.name << ", cleared";
        instance.setProperty (ztxPropertyTimeRatio, 2.0);
        EXPECT_EQ (resetsByStart(), 1) << q.name << ", after a property";
    }
}

TEST (ShifterKit, PitchesBeyondItsRangePlayAtTheNearestEnd)
{
    struct Case
    {
        double pitch, held;
    };
    // Up to +186 semitones, the largest pitch a voice can ask for, and as far down.
    for (const auto& c :
         { Case { 1.0 / 46341.0, ztxMinRatio }, Case { 1.0 / 64.0, ztxMinRatio }, Case { ztxMinRatio, ztxMinRatio },
           Case { ztxMaxRatio, ztxMaxRatio }, Case { 33.9, ztxMaxRatio }, Case { 46341.0, ztxMaxRatio } })
    {
        for (const auto& q : qualities)
        {
            // The input sits where the held pitch puts the output between 55 Hz and 3.5 kHz.
            const double input = c.held > 1.0 ? 441.0 : 441.0 * 4.0;
            KitStream stream (input, q.quality);
            ASSERT_NE (stream.instance, nullptr) << q.name;
            stream.set (ztxPropertyBlockSize, ztxMaxBlockSize);
            stream.set (ztxPropertyPitch, c.pitch);
            EXPECT_TRUE (stream.play ((int) rate)) << q.name << ", " << c.pitch;
            EXPECT_TRUE (stream.allFinite()) << q.name << ", " << c.pitch;
            EXPECT_NEAR (stream.outputFrequency() / (input * c.held), 1.0, 0.01) << q.name << ", " << c.pitch;
        }
    }
}

TEST (ShifterKit, TimeRatiosBeyondItsRangeStretchAtTheNearestEnd)
{
    struct Case
    {
        double timeRatio, held;
    };
    for (const auto& c : { Case { 1.0e-6, ztxMinRatio }, Case { 0.25, 0.25 }, Case { 4.0, 4.0 },
                           Case { 240.0, ztxMaxRatio }, Case { 1.0e9, ztxMaxRatio } })
        for (const auto& q : qualities)
        {
            KitStream stream (441.0, q.quality);
            stream.set (ztxPropertyTimeRatio, c.timeRatio);
            EXPECT_TRUE (stream.play ((int) rate)) << q.name << ", " << c.timeRatio;
            EXPECT_TRUE (stream.allFinite()) << q.name << ", " << c.timeRatio;
            // Output length over input length: once running, the stream pulls 1 / ratio per sample.
            EXPECT_NEAR (stream.inputPerOutput() * c.held, 1.0, 0.1) << q.name << ", " << c.timeRatio;
        }
}

TEST (ShifterKit, EveryProcessCallPullsABoundedAmountOfInput)
{
    // At the lowest time ratio the stream needs the most input to run, and far from pitch 1 the
    // most to start.
    for (const auto pitch : { ztxMaxRatio, ztxMinRatio, 1.0 })
        for (const auto& q : qualities)
        {
            KitStream stream (441.0 / pitch, q.quality);
            stream.set (ztxPropertyPitch, pitch);
            stream.set (ztxPropertyTimeRatio, ztxMinRatio);
            EXPECT_TRUE (stream.play ((int) rate)) << q.name << ", " << pitch;
            long pulled = 0;
            for (size_t call = 0; call < stream.pulledPerCall.size(); ++call)
            {
                // A call stops feeding once its credit is spent, so its last block may go beyond it.
                ASSERT_LE (stream.pulledPerCall[call], ztxStartInput + ztxMaxBlockSize)
                    << q.name << ", " << pitch << ", call " << call;
                pulled += stream.pulledPerCall[call];
                const auto earned = (long) (call + 1) * piece * ztxMaxInputPerOutput;
                ASSERT_LE (pulled, ztxStartInput + earned + ztxMaxBlockSize)
                    << q.name << ", " << pitch << ", call " << call;
            }
            EXPECT_TRUE (stream.allFinite()) << q.name << ", " << pitch;
            EXPECT_GT (stream.peakOfLast (4096), 0.1f) << q.name << ", " << pitch << " sounds";
        }
}

TEST (ShifterKit, AJumpToAFarHigherPitchNeverTurnsTheOutputToNaN)
{
    // What a legato voice asks when a key three and a half octaves up retargets it: the
    // stretcher's state turned to NaN for good after such a jump.
    for (const auto& q : qualities)
    {
        KitStream stream (100.0, q.quality);
        stream.set (ztxPropertyPitch, 3.17);
        stream.play (piece);
        stream.set (ztxPropertyPitch, 33.9);
        stream.play (14 * piece);
        stream.set (ztxPropertyPitch, 4.24);
        EXPECT_TRUE (stream.play ((int) rate)) << q.name;
        EXPECT_TRUE (stream.allFinite()) << q.name;
        EXPECT_GT (stream.peakOfLast (4096), 0.1f) << q.name << " still sounds";
    }
}

TEST (ShifterKit, NonFiniteInputIsTakenAsSilence)
{
    for (const auto& q : qualities)
    {
        KitStream stream (441.0, q.quality);
        stream.play (8192);
        stream.nonFiniteInput = true;
        EXPECT_TRUE (stream.play (8192)) << q.name;
        stream.nonFiniteInput = false;
        EXPECT_TRUE (stream.play (8192)) << q.name;
        EXPECT_TRUE (stream.allFinite()) << q.name;
        EXPECT_GT (stream.peakOfLast (2048), 0.1f) << q.name << " sounds again";
    }
}

TEST (ShifterKit, AStreamThatKeepsFallingShortStallsInSilence)
{
    auto& pool = QFShifterKitPool::getInstance();
    for (const auto& q : qualities)
    {
        const auto stallsBefore = pool.getNumStalls();
        KitStream stream (441.0, q.quality);
        EXPECT_TRUE (stream.play (8192)) << q.name;

        // Its input runs dry: once the shifter has given out what it held, the output falls short.
        stream.inputRunsDry = true;
        EXPECT_FALSE (stream.play ((int) rate)) << q.name;
        EXPECT_LE (stream.output.size(), 8192u + 2 * QFShifterKitInstance::maxShortfall + ztxStartInput) << q.name;
        EXPECT_EQ (pool.getNumStalls(), stallsBefore + 1) << q.name;

        // It stays stalled, silent and without work, until it is destroyed.
        stream.inputRunsDry = false;
        EXPECT_FALSE (stream.play (piece)) << q.name;
        EXPECT_EQ (stream.pulledPerCall.back(), 0) << q.name;
        EXPECT_EQ (stream.peakOfLast (piece), 0.0f) << q.name;
        EXPECT_EQ (pool.getNumStalls(), stallsBefore + 1) << q.name;
    }
}

TEST (ShifterKit, AStreamStartedAheadGivesTheSamplesOfOneStartedInItsFirstCalls)
{
    struct Played
    {
        std::vector<float> given;
        size_t length;
    };
    const auto play = [] (int quality, double pitch, bool ahead)
    {
        // Fed in step with its output, as offline: a real-time stream may keep a lead of its own,
        // and a stream fed at other times need not be the same to the bit.
        KitStream stream (441.0, quality);
        stream.recreateWaiting();
        stream.set (ztxPropertyPitch, pitch);
        const bool started = ! ahead || ztxStartAhead (stream.instance, &stream) == ztxOk;
        const bool played = stream.play (16384);
        EXPECT_TRUE (started && played) << pitch;
        return Played { stream.given, stream.output.size() };
    };

    for (const auto& q : qualities)
        for (const double pitch : { 0.25, 1.0, 2.0, ztxMinRatio, 1.5 })
        {
            // One after another, on whichever instances the kit lends: what they played before is cleared.
            const auto ahead = play (q.quality, pitch, true);
            const auto inCalls = play (q.quality, pitch, false);

            EXPECT_EQ (ahead.given.size(), ahead.length)
                << q.name << ", " << pitch << ": started ahead, every call gives output";
            ASSERT_GT (inCalls.given.size(), 8192u) << q.name << ", " << pitch;
            // The calls that started the stream themselves gave its first samples later. To the bit at
            // most pitches; at pitch 1 a dozen samples near zero differ by about 1e-17 (float noise).
            float largestDifference = 0.0f;
            for (size_t i = 0; i < inCalls.given.size(); ++i)
                largestDifference = std::max (largestDifference, std::abs (inCalls.given[i] - ahead.given[i]));
            EXPECT_LE (largestDifference, 1.0e-12f) << q.name << ", " << pitch;
        }
}

// The fine stretcher works in hops of about a block of its output, so a block costs one hop or
// two. Real-time streams started together at one ratio, as a chord's layers are, must not all take
// their second hops in the same block. Offline streams (created to wait) are fed in step with their
// output, alike every time.
TEST (ShifterKit, FineStreamsStartedTogetherTakeTheirSecondHopsInDifferentBlocks)
{
    constexpr int streams = 4;
    constexpr int block = 512;
    constexpr int piecesPerBlock = block / piece;
    // A block pulls a hop's input (about 430 samples here) or two.
    constexpr int moreThanOneHop = 640;
    const double pitch = std::pow (2.0, 3.0 / 12.0);
    static const int owners[streams] {};
    const auto input = KitStream::sine (330.0, rate);
    const auto playTogether = [&] (bool waiting)
    {
        std::vector<std::unique_ptr<KitStream>> chord;
        for (const auto& owner : owners)
        {
            chord.push_back (std::make_unique<KitStream> (input, ztxQualityFine, rate, &owner));
            if (waiting)
                chord.back()->recreateWaiting();
            chord.back()->set (ztxPropertyPitch, pitch);
            EXPECT_EQ (ztxStartAhead (chord.back()->instance, chord.back().get()), ztxOk);
        }
        for (auto& stream : chord)
            EXPECT_TRUE (stream->play ((int) rate * 2));
        return chord;
    };
    const auto pulledInBlock = [] (const KitStream& stream, size_t firstPiece)
    {
        return std::accumulate (stream.pulledPerCall.begin() + (long) firstPiece,
                                stream.pulledPerCall.begin() + (long) firstPiece + piecesPerBlock, 0);
    };

    auto realTime = playTogether (false);
    int mostSecondHopsInOneBlock = 0, blocksWithASecondHop = 0;
    for (size_t first = (size_t) rate / 2 / piece; first + piecesPerBlock <= realTime.front()->pulledPerCall.size();
         first += piecesPerBlock)
    {
        const auto secondHops =
            (int) std::count_if (realTime.begin(), realTime.end(),
                                 [&] (const auto& stream) { return pulledInBlock (*stream, first) > moreThanOneHop; });
        mostSecondHopsInOneBlock = std::max (mostSecondHopsInOneBlock, secondHops);
        blocksWithASecondHop += secondHops > 0 ? 1 : 0;
    }
    EXPECT_GT (blocksWithASecondHop, 0);
    EXPECT_LE (mostSecondHopsInOneBlock, 2);
    for (auto& stream : realTime)
    {
        EXPECT_EQ (stream->given.size(), stream->output.size());
        EXPECT_NEAR (stream->outputFrequency(), 330.0 * pitch, 0.5);
    }

    auto offline = playTogether (true);
    for (auto& stream : offline)
    {
        ASSERT_NE (stream->instance, nullptr);
        EXPECT_EQ (stream->given.size(), stream->output.size());
        EXPECT_EQ (stream->pulledPerCall, offline.front()->pulledPerCall);
        EXPECT_EQ (stream->output, offline.front()->output);
    }
    // The owners' demand goes, or the kit would keep their instances built for the tests after.
    realTime.clear();
    offline.clear();
    for (const auto& owner : owners)
        ztxSetDemand (&owner, 2, rate, 0);
}
