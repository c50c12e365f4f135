#include "ShifterKitStream.h"
#include "core/qfl/RenderDeadline.h"
#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitPool.h"
#include "support/ThreadCallCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace
{
using shifterkittest::KitStream;
using testsupport::ThreadCallCounter;

/** How often a moving wheel sends a new value. */
constexpr int stepsPerSecond = 50;

/** A ratio that moves as a wheel or a modulation moves it, one value per step: first sweeps of +-2
    semitones around centres across the kit's range, then jumps anywhere within it, to its ends too. */
double movingRatio (long step, std::uint32_t seed)
{
    constexpr double centres[] { 0.13, 0.25, 0.5, 0.71, 1.0, 1.41, 2.0, 3.0, 5.0, 7.5 };
    constexpr long stepsPerCentre = 20;
    constexpr long sweepSteps = (long) std::size (centres) * stepsPerCentre;
    if (step < sweepSteps)
        return centres[step / stepsPerCentre] * std::pow (2.0, 2.0 * std::sin (0.5 * (double) step) / 12.0);

    if (step % 5 == 0)
        return (step / 5) % 2 == 0 ? ztxMinRatio : ztxMaxRatio;
    auto mixed = (std::uint32_t) step * 2654435761u ^ seed;
    mixed ^= mixed >> 15;
    mixed *= 2246822519u;
    mixed ^= mixed >> 13;
    const double unit = (double) (mixed & 0xffffffu) / (double) 0x1000000;
    return std::exp (std::log (ztxMinRatio) + unit * (std::log (ztxMaxRatio) - std::log (ztxMinRatio)));
}

/** Steps of sweeps and of jumps, as movingRatio gives them. */
constexpr long movingSteps = 300;
} // namespace

// A bending note sends a new pitch many times a second, on the audio thread: neither the new ratio
// nor a stream's creation and end may reach the heap or a lock, in either quality.
TEST (ShifterKitRealTime, AStreamWhoseRatiosMoveAllocatesNothingAndTakesNoLock)
{
    if (! ThreadCallCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer counts the calls itself";

    struct Case
    {
        const char* name;
        int quality;
        float rate;
        bool formant, timeMoves;
    };
    const Case cases[] = {
        { "fine at 44.1 kHz", ztxQualityFine, 44100.0f, false, false },
        { "fine at 44.1 kHz, formants kept", ztxQualityFine, 44100.0f, true, false },
        { "fine at 48 kHz, time ratio moving", ztxQualityFine, 48000.0f, false, true },
        { "fine at 48 kHz, formants kept", ztxQualityFine, 48000.0f, true, false },
        { "fast at 44.1 kHz", ztxQualityFast, 44100.0f, false, true },
        { "fast at 48 kHz, formant ratio sent", ztxQualityFast, 48000.0f, true, true },
        { "fast at 96 kHz", ztxQualityFast, 96000.0f, false, true },
    };
    for (const auto& c : cases)
    {
        // Instances of their own, which no case before has run through its ratios.
        const void* owner = &c;
        KitStream stream (KitStream::sine (220.0, c.rate), c.quality, c.rate, owner);
        const int samplesPerStep = (int) c.rate / stepsPerSecond;
        stream.beforePiece = [&c, samplesPerStep] (KitStream& s)
        {
            const long step = (long) s.output.size() / samplesPerStep;
            const double pitch = movingRatio (step, 1);
            s.set (ztxPropertyPitch, pitch);
            if (c.formant)
                s.set (ztxPropertyFormantRatio, 1.0 / pitch);
            if (c.timeMoves)
                s.set (ztxPropertyTimeRatio, movingRatio (step, 2));
        };
        const int numSamples = (int) movingSteps * samplesPerStep;
        stream.reserve (numSamples);

        bool played = false;
        ThreadCallCounter::Counts counts;
        {
            const ThreadCallCounter::Scope counted;
            // The voices' side may move the bound from the audio thread too.
            ztxSetPreparedBound (c.quality, QFShifterKitPool::getInstance().getPreparedBound (c.quality));
            stream.recreate();
            played = stream.play (numSamples);
            stream.recreate();
            counts = counted.get();
        }
        EXPECT_TRUE (played) << c.name;
        EXPECT_EQ (counts.allocations, 0) << c.name << ": the largest took " << counts.largestAllocation << " bytes";
        EXPECT_EQ (counts.locks, 0) << c.name;
        // Positive control: the stream played through the moves.
        EXPECT_TRUE (stream.allFinite()) << c.name;
        EXPECT_GT (stream.peakOfLast ((int) c.rate), 0.1f) << c.name;
        ztxDestroy (std::exchange (stream.instance, nullptr));
        ztxSetDemand (owner, 2, c.rate, 0);
    }
}

// A real-time stream does the work it may put off (its shifter's next lump, ahead of its output)
// only while the calling thread's render deadline leaves time for it: in a block without time it
// plays on from what it holds, and the lump comes in the next block that has time. So the streams
// of a chord take their lumps in the blocks with room, and no output goes missing meanwhile.
TEST (ShifterKitRealTime, AStreamPutsItsWorkAheadOffToABlockThatHasTime)
{
    using Clock = qfl::RenderDeadline::Clock;
    constexpr int blockSize = 64, blocksWithoutTime = 5, cycles = 24;
    for (const int quality : { (int) ztxQualityFine, (int) ztxQualityFast })
    {
        SCOPED_TRACE (quality);
        KitStream stream (KitStream::sine (220.0, 48000.0f), quality, 48000.0f);
        ASSERT_NE (stream.instance, nullptr);
        stream.reserve ((200 + cycles * (blocksWithoutTime + 1)) * blockSize);
        // The input pulled and the output given in one block.
        const auto playBlock = [&] (bool hasTime)
        {
            const qfl::RenderDeadline::Scope deadline (hasTime ? qfl::RenderDeadline::none()
                                                               : Clock::now() - std::chrono::seconds (1));
            const auto pulledBefore = stream.getInputPulled();
            const auto givenBefore = stream.given.size();
            EXPECT_TRUE (stream.play (blockSize));
            return std::pair { stream.getInputPulled() - pulledBefore, (long) (stream.given.size() - givenBefore) };
        };
        // Its start, and its lead grown.
        for (int block = 0; block < 200; ++block)
            playBlock (true);

        long pulledWithoutTime = 0, pulledWithTime = 0, missing = 0;
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            for (int block = 0; block < blocksWithoutTime; ++block)
            {
                const auto [pulled, given] = playBlock (false);
                pulledWithoutTime += pulled;
                missing += blockSize - given;
            }
            const auto [pulled, given] = playBlock (true);
            pulledWithTime += pulled;
            missing += blockSize - given;
        }
        EXPECT_EQ (pulledWithoutTime, 0) << "nothing ahead in blocks without time";
        EXPECT_GT (pulledWithTime, cycles * (blocksWithoutTime + 1) * blockSize / 2)
            << "positive control: the work comes in the blocks with time";
        EXPECT_EQ (missing, 0) << "the output went on throughout";
    }
}
