#include "support/BenchClocks.h"
#include "support/DevicePriority.h"
#include "support/PacedDevice.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
/** A thread that only reads the clock is held up this long, or longer: a stall. */
constexpr double stallSeconds = 1.0e-3;
constexpr double probeSeconds = 20.0;
/** What an instance with a held chord of many shifted notes takes of each block, on each core it
    renders on. */
constexpr double busyShare = 0.4;

struct Stalls
{
    int count = 0;
    /** Stalls in which the thread's own CPU clock ran on (within a tenth): the system counted the
        time as the thread's, so no other thread of it had the core. A virtual machine's core that
        its host holds back looks like this. */
    int countedAsRunning = 0;
    double longest = 0.0;
    /** Blocks that ended after their deadline. */
    int overDeadline = 0;
};

void pinToCore (int core)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (core, &set);
    pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
}

/** Reads the clocks for busySeconds, counting the stalls among the readings. */
void readClocksFor (double busySeconds, Stalls& stalls)
{
    const auto start = BenchClocks::cpuSeconds (CLOCK_MONOTONIC);
    auto wall = start;
    auto cpu = BenchClocks::threadSeconds();
    while (wall - start < busySeconds)
    {
        const auto nextWall = BenchClocks::cpuSeconds (CLOCK_MONOTONIC);
        const auto nextCpu = BenchClocks::threadSeconds();
        if (const auto gap = nextWall - wall; gap >= stallSeconds)
        {
            ++stalls.count;
            stalls.longest = std::max (stalls.longest, gap);
            if (nextCpu - cpu >= 0.9 * gap)
                ++stalls.countedAsRunning;
        }
        wall = nextWall;
        cpu = nextCpu;
    }
}

/** Plays the paced device's blocks for probeSeconds on core, at the audio device's priority, as
    an audio thread does: busy for busyShare of each block, reading the clocks. */
Stalls probeOneCore (int core)
{
    pinToCore (core);
    const DevicePriority priority;
    Stalls stalls;
    const auto timing =
        PacedDevice::play ((int) (probeSeconds / PacedDevice::blockSeconds), PacedDevice::devicePace,
                           [&stalls] (int) { readClocksFor (busyShare * PacedDevice::blockSeconds, stalls); },
                           [] (int) {});
    stalls.overDeadline = timing.overDeadline;
    return stalls;
}

std::vector<int> allowedCoreList()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    std::vector<int> cores;
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET (core, &set))
                cores.push_back (core);
    return cores;
}
} // namespace

/** What the machine itself does to threads that work as an audio thread and its helpers do: arg
    threads (0: one per core the process may run on), each pinned to a core of its own at the audio
    device's priority, play the paced device's blocks for 20 s, busy for 40 % of each. Busy, a
    thread only reads the clock: a stall is a gap of 1 ms or more between two readings. A stall of
    the audio thread, or of a helper whose task it waits for, makes a block late that none of the
    instrument's work caused: the stalls, and the probes' blocks over the deadline, are the
    reference for the other scenes' blocks over the deadline, measured on the same machine just
    before or after them. */
void machineStalls (benchmark::State& state)
{
    const auto cores = allowedCoreList();
    const auto threads =
        state.range (0) == 0 ? (int) cores.size() : std::min ((int) state.range (0), (int) cores.size());
    for (auto _ : state)
    {
        std::vector<Stalls> results ((size_t) threads);
        std::vector<std::thread> probes;
        for (int i = 0; i < threads; ++i)
            probes.emplace_back ([&results, &cores, i] { results[(size_t) i] = probeOneCore (cores[(size_t) i]); });
        for (auto& probe : probes)
            probe.join();

        Stalls all;
        for (const auto& stalls : results)
        {
            all.count += stalls.count;
            all.countedAsRunning += stalls.countedAsRunning;
            all.longest = std::max (all.longest, stalls.longest);
            all.overDeadline += stalls.overDeadline;
        }
        state.SetIterationTime (probeSeconds);
        state.counters["stalls"] = all.count;
        state.counters["stallsPerThreadMinute"] = all.count * 60.0 / (probeSeconds * threads);
        state.counters["countedAsRunning"] = all.countedAsRunning;
        state.counters["longestMs"] = all.longest * 1.0e3;
        state.counters["overDeadline"] = all.overDeadline;
        state.counters["threads"] = threads;
    }
}
BENCHMARK (machineStalls)
    ->ArgName ("threads")
    ->Arg (1)
    ->Arg (2)
    ->Arg (4)
    ->Arg (8)
    ->Arg (0)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
