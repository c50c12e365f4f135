#pragma once

#include "BenchClocks.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

/** An audio device as the scene benchmarks play it: 512-sample blocks at 48 kHz unless a format
    says otherwise, each called no earlier than its time in real time and due one block's length
    after that time. */
namespace PacedDevice
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr double blockSeconds = blockSize / sampleRate;

/** The blocks a device calls for. */
struct Format
{
    int blockSize = PacedDevice::blockSize;
    double sampleRate = PacedDevice::sampleRate;

    constexpr double blockSeconds() const noexcept { return blockSize / sampleRate; }
    /** The whole blocks that last about seconds. */
    int blocksIn (double seconds) const noexcept { return (int) (seconds / blockSeconds() + 0.5); }
};

/** When block k of a run is due to start, in seconds from the run's start. */
using BlockSchedule = double (*) (int block);

/** A device calls each block at its time in real time. */
inline double devicePace (int block)
{
    return block * blockSeconds;
}

/** The deadlines of a run of blocks. */
struct BlockTiming
{
    /** The longest block in real time and in the rendering thread's CPU time, and the first block
        in real time, in seconds. */
    double longestBlock = 0.0, longestBlockCpu = 0.0, firstBlock = 0.0;
    /** Blocks that ended after their deadline, and those whose own CPU time was longer than a block:
        the rest of the late ones waited for a core (other processes, or the instance's threads). */
    int blocks = 0, overDeadline = 0, cpuOverDeadline = 0;
    /** Every block's time in real time, in seconds. */
    std::vector<double> blockTimes;

    /** The q quantile (0..1) of the times of blocks first..last - 1: a scene's steady load, which
        the longest block alone mixes up with the machine's rare stalls. */
    double quantile (double q, int first, int last) const
    {
        last = std::min (last, (int) blockTimes.size());
        if (first >= last)
            return 0.0;
        std::vector<double> sorted (blockTimes.begin() + first, blockTimes.begin() + last);
        const auto at = sorted.begin() + (long) (q * (double) (sorted.size() - 1));
        std::nth_element (sorted.begin(), at, sorted.end());
        return *at;
    }
};

/** Calls render (block) for numBlocks blocks of format on the calling thread, each started no earlier
    than schedule (block) after the run's start and due one block later, then observe (block)
    outside the block's time. A null schedule is the device's own pace: each block at its time. */
template <typename Render, typename Observe>
BlockTiming play (const Format& format, int numBlocks, BlockSchedule schedule, Render&& render, Observe&& observe)
{
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration<double> (format.blockSeconds());
    BlockTiming timing;
    timing.blocks = numBlocks;
    timing.blockTimes.reserve ((size_t) numBlocks);
    const auto start = Clock::now();
    for (int block = 0; block < numBlocks; ++block)
    {
        const double dueSeconds = schedule != nullptr ? schedule (block) : block * format.blockSeconds();
        const auto due =
            start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (dueSeconds));
        std::this_thread::sleep_until (due);
        const auto begun = Clock::now();
        const auto cpuBegun = BenchClocks::threadSeconds();
        render (block);
        const auto blockCpu = BenchClocks::threadSeconds() - cpuBegun;
        const auto ended = Clock::now();
        const double took = std::chrono::duration<double> (ended - begun).count();
        timing.blockTimes.push_back (took);
        if (block == 0)
            timing.firstBlock = took;
        timing.longestBlock = std::max (timing.longestBlock, took);
        timing.longestBlockCpu = std::max (timing.longestBlockCpu, blockCpu);
        if (ended > due + blockDuration)
            ++timing.overDeadline;
        if (blockCpu > blockDuration.count())
            ++timing.cpuOverDeadline;
        observe (block);
    }
    return timing;
}

/** As above, for 512-sample blocks at 48 kHz. */
template <typename Render, typename Observe>
BlockTiming play (int numBlocks, BlockSchedule schedule, Render&& render, Observe&& observe)
{
    return play (Format {}, numBlocks, schedule, std::forward<Render> (render), std::forward<Observe> (observe));
}
} // namespace PacedDevice
