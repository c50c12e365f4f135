#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitInstance.h"

#include "support/BenchClocks.h"
#include "support/ShiftedTone.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

/* One steady shifted stereo stream of a tone at a pitch ratio, in 512-sample blocks at 44.1 kHz,
   after its start, through the fine quality (shiftedStream) or the fast one (fastShiftedStream).
   Reported: blockCpuRatio, the audio thread's CPU for one block as a ratio to the block's length
   (the streams one core keeps up with is its inverse), worstBlockRatio, and firstBlockRatio, the
   block right after the start. Arg: the pitch ratio in hundredths.

   shifterHeap: what one instance of a quality takes from the heap (heapKB) and the CPU its build
   takes (buildMs), over a few built side by side. Args: the rate, the quality. */

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int numChannels = ShiftedTone::numChannels;

void runShiftedStream (benchmark::State& state, int quality)
{
    const double pitch = (double) state.range (0) / 100.0;
    const int owner = 0;
    ztxSetDemand (&owner, numChannels, (float) sampleRate, 1);
    std::optional<ShiftedTone> tone;
    tone.emplace (&owner, sampleRate, pitch, quality);
    if (! tone->isRunning())
    {
        tone.reset();
        ztxSetDemand (&owner, numChannels, (float) sampleRate, 0);
        state.SkipWithError ("no instance");
        return;
    }

    std::vector<float> left (blockSize), right (blockSize);
    float* outputs[] = { left.data(), right.data() };
    double total = 0.0, worst = 0.0, first = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        const double start = BenchClocks::threadSeconds();
        tone->process (outputs, blockSize);
        const double spent = BenchClocks::threadSeconds() - start;
        total += spent;
        worst = std::max (worst, spent);
        if (blocks == 0)
            first = spent;
        ++blocks;
        benchmark::DoNotOptimize (left.data());
    }
    tone.reset();
    ztxSetDemand (&owner, numChannels, (float) sampleRate, 0);
    const double deadline = blockSize / sampleRate;
    state.counters["blockCpuRatio"] = total / (double) blocks / deadline;
    state.counters["worstBlockRatio"] = worst / deadline;
    state.counters["firstBlockRatio"] = first / deadline;
}

void shiftedStream (benchmark::State& state)
{
    runShiftedStream (state, ztxQualityFine);
}
BENCHMARK (shiftedStream)->Arg (25)->Arg (50)->Arg (71)->Arg (100)->Arg (141)->Arg (200)->Arg (400)->Iterations (400);

void fastShiftedStream (benchmark::State& state)
{
    runShiftedStream (state, ztxQualityFast);
}
BENCHMARK (fastShiftedStream)
    ->Arg (25)
    ->Arg (50)
    ->Arg (71)
    ->Arg (100)
    ->Arg (141)
    ->Arg (200)
    ->Arg (400)
    ->Iterations (400);

void shifterHeap (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto quality = (int) state.range (1);
    constexpr int count = 8;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<QFShifterKitInstance>> built;
        const auto heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
        const double start = BenchClocks::threadSeconds();
        for (int i = 0; i < count; ++i)
            built.push_back (std::make_unique<QFShifterKitInstance> (numChannels, rate, i, nullptr, quality));
        const double spent = BenchClocks::threadSeconds() - start;
        const auto heapAfter = mallinfo2().uordblks + mallinfo2().hblkhd;
        state.counters["heapKB"] = (double) (heapAfter - heapBefore) / count / 1024.0;
        state.counters["buildMs"] = spent / count * 1000.0;
    }
}
BENCHMARK (shifterHeap)
    ->Args ({ 44100, ztxQualityFine })
    ->Args ({ 96000, ztxQualityFine })
    ->Args ({ 44100, ztxQualityFast })
    ->Args ({ 48000, ztxQualityFast })
    ->Args ({ 96000, ztxQualityFast })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace
