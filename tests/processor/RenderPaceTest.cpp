#include "processor/QFRenderPace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using Clock = QFRenderPace::Clock;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / sampleRate;

/** A host on a fake clock: each block starts at its due time (at once when that has passed) and
    takes the instance ownShare of a block's duration. */
struct FakeHost
{
    QFRenderPace pace;
    Clock::time_point now {};

    FakeHost() { pace.reset (sampleRate); }

    /** Seconds from the start of the render (or from the last restart) at which block k is due. */
    using Schedule = std::function<double (int)>;

    /** Renders numBlocks blocks; returns the index (from this call's first) of the first block
        rendered as ahead of the clock, or -1. */
    int render (int numBlocks, const Schedule& dueSeconds, double ownShare)
    {
        const auto start = now;
        int firstAhead = -1;
        for (int k = 0; k < numBlocks; ++k)
        {
            now = std::max (now, start + toDuration (dueSeconds (k)));
            if (pace.blockBegins (now, blockSize) && firstAhead < 0)
                firstAhead = k;
            now += toDuration (ownShare * blockSeconds);
            pace.blockEnds (now);
        }
        return firstAhead;
    }

    /** The index of the first block rendered in real time, or -1. */
    int renderUntilRealTime (int numBlocks, const Schedule& dueSeconds, double ownShare)
    {
        const auto start = now;
        for (int k = 0; k < numBlocks; ++k)
        {
            now = std::max (now, start + toDuration (dueSeconds (k)));
            const bool ahead = pace.blockBegins (now, blockSize);
            now += toDuration (ownShare * blockSeconds);
            pace.blockEnds (now);
            if (! ahead)
                return k;
        }
        return -1;
    }

    static Clock::duration toDuration (double seconds)
    {
        return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    }
};

int blocksIn (double seconds)
{
    return (int) std::ceil (seconds / blockSeconds);
}

double paced (int k)
{
    return k * blockSeconds;
}

double unpaced (int)
{
    return 0.0;
}

/** A block late now and then by up to 0.45 s (seeded pattern), the ones after it made up at once. */
double lateNowAndThen (int k)
{
    const bool late = k % 37 == 11;
    return paced (k) + (late ? ((k * 7919) % 450) / 1000.0 : 0.0);
}

/** A host's schedule of blocks and the share of each block's time the instance takes. */
struct PaceCase
{
    const char* what;
    FakeHost::Schedule dueSeconds;
    double ownShare;
};
} // namespace

// Real-time renders, however they come, are never taken for a bounce over five minutes of audio.
TEST (RenderPace, RealTimeRendersAreNeverTakenForABounce)
{
    const PaceCase cases[] = {
        { "paced by the device", paced, 0.3 },
        { "half a second ahead", [] (int k) { return std::max (0.0, paced (k) - 0.5); }, 0.3 },
        { "in bursts of three blocks", [] (int k) { return paced (k - k % 3); }, 0.2 },
        { "half a second ahead in bursts of three", [] (int k) { return std::max (0.0, paced (k - k % 3) - 0.5); },
          0.2 },
        { "large device buffers: 8192 samples, three periods at once", [] (int k) { return paced (k - k % 48); }, 0.2 },
        { "a loaded machine: late blocks made up at once", lateNowAndThen, 0.9 },
        // A device that lost blocks plays on from its new time: 0.6 s lost every 500 blocks.
        { "a stalled machine that loses blocks", [] (int k) { return paced (k) + 0.6 * (k / 500); }, 0.5 },
        { "a device clock 0.3 % faster than the steady clock", [] (int k) { return paced (k) / 1.003; }, 0.3 },
        { "a device clock 0.3 % slower than the steady clock", [] (int k) { return paced (k) * 1.003; }, 0.3 },
    };
    for (const auto& pace : cases)
    {
        SCOPED_TRACE (pace.what);
        FakeHost host;
        EXPECT_EQ (host.render (blocksIn (300.0), pace.dueSeconds, pace.ownShare), -1);
    }
}

// Blocks that come as fast as they render are a bounce within the first second of audio, from a
// fresh instance and after a real-time render of any kind.
TEST (RenderPace, AnUnpacedRenderIsABounceWithinItsFirstSecond)
{
    struct BounceCase
    {
        const char* what;
        double ownShare;
        FakeHost::Schedule before;
        double ownShareBefore;
    };
    const BounceCase cases[] = {
        { "twenty times real time, from the first block", 0.05, nullptr, 0.0 },
        { "five times real time, from the first block", 0.2, nullptr, 0.0 },
        { "after a minute of real-time playback", 0.05, paced, 0.3 },
        { "after a minute half a second ahead", 0.05, [] (int k) { return std::max (0.0, paced (k) - 0.5); }, 0.3 },
        { "after a minute on a loaded machine", 0.05, lateNowAndThen, 0.9 },
        { "after a minute on a machine that lost blocks", 0.05, [] (int k) { return paced (k) + 0.4 * (k / 200); },
          0.5 },
    };
    for (const auto& bounce : cases)
    {
        SCOPED_TRACE (bounce.what);
        FakeHost host;
        if (bounce.before != nullptr)
        {
            ASSERT_EQ (host.render (blocksIn (60.0), bounce.before, bounce.ownShareBefore), -1);
        }

        const auto firstAhead = host.render (blocksIn (30.0), unpaced, bounce.ownShare);
        ASSERT_GE (firstAhead, 0);
        EXPECT_LE (firstAhead * blockSeconds, 1.0);
        EXPECT_TRUE (host.pace.rendersAhead()) << "and the bounce stays one to its end";
    }
}

// A bounce whose blocks take long (the instance waits for what it has not read yet) is still one;
// when the blocks come at a device's pace again the render is real time within a second and a half
// of audio (the half second a host may run ahead, then a second of the device's pace), and stays so.
TEST (RenderPace, ABounceLastsUntilTheBlocksComeAtADevicesPaceAgain)
{
    FakeHost host;
    ASSERT_GE (host.render (blocksIn (1.0), unpaced, 0.05), 0);

    // Waits: every fifth block takes five blocks' time, so the render is slower than real time.
    int k = 0;
    for (; k < blocksIn (30.0); ++k)
        ASSERT_TRUE (host.render (1, unpaced, k % 5 == 0 ? 5.0 : 0.1) == 0) << "block " << k;

    const PaceCase cases[] = {
        { "paced, lightly loaded", paced, 0.2 },
        { "paced, loaded to 85 %", paced, 0.85 },
        { "half a second ahead in bursts of three", [] (int b) { return std::max (0.0, paced (b - b % 3) - 0.5); },
          0.2 },
    };
    for (const auto& device : cases)
    {
        SCOPED_TRACE (device.what);
        ASSERT_GE (host.render (blocksIn (2.0), unpaced, 0.05), 0);
        const auto firstRealTime = host.renderUntilRealTime (blocksIn (5.0), device.dueSeconds, device.ownShare);
        ASSERT_GE (firstRealTime, 0);
        EXPECT_LE (firstRealTime * blockSeconds, 1.5);
        EXPECT_EQ (host.render (blocksIn (60.0), device.dueSeconds, device.ownShare), -1);
    }
}

// A new render (the host prepares the instance again) starts in real time.
TEST (RenderPace, PreparingAgainStartsARealTimeRender)
{
    FakeHost host;
    ASSERT_GE (host.render (blocksIn (2.0), unpaced, 0.05), 0);
    host.pace.reset (48000.0);
    EXPECT_EQ (host.render (blocksIn (0.5), unpaced, 0.05), -1);
    EXPECT_GE (host.render (blocksIn (1.0), unpaced, 0.05), 0);
}
