#include "platform/QFShifterKit.h"

#include "support/BenchClocks.h"
#include "support/ShiftedTone.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

/* How one shifted stream's work falls into the blocks of a host: a steady stereo stream of a tone
   at a pitch ratio, after its start, rendered alone on the calling thread for four seconds of
   audio in blocks of the given size and rate. Its shifter does its work in lumps (a hop of the
   stretcher lands in one call), so at small blocks most calls cost next to nothing and a few cost
   much of a block.

   Reported per block size: meanRatio (the mean call's CPU time over the block's length: the
   stream's share of a core), p99Ratio and largestRatio (the 99th percentile and the largest call
   over the block's length), largestMs (the largest call), lumpMs (the median of the calls that
   cost more than half the largest: one lump) and lumpPeriod (the output samples from one such
   call to the next). Args: the block size, the rate, the quality, the pitch ratio in hundredths. */

namespace
{
constexpr double streamSeconds = 4.0;

void shiftedStreamLumps (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double rate = (double) state.range (1);
    const int quality = (int) state.range (2);
    const double pitch = (double) state.range (3) / 100.0;
    const int owner = 0;
    ztxSetDemand (&owner, ShiftedTone::numChannels, (float) rate, 1);

    std::vector<double> calls;
    for (auto _ : state)
    {
        std::optional<ShiftedTone> tone;
        tone.emplace (&owner, rate, pitch, quality);
        if (! tone->isRunning())
        {
            state.SkipWithError ("no instance");
            break;
        }
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        float* outputs[] = { left.data(), right.data() };
        const int numBlocks = (int) (streamSeconds * rate / blockSize);
        calls.assign ((size_t) numBlocks, 0.0);
        for (auto& spent : calls)
        {
            const double began = BenchClocks::threadSeconds();
            tone->process (outputs, blockSize);
            spent = BenchClocks::threadSeconds() - began;
            benchmark::DoNotOptimize (left.data());
        }
    }
    ztxSetDemand (&owner, ShiftedTone::numChannels, (float) rate, 0);
    if (calls.empty())
        return;

    // The first half second holds the stream's ramp into its lead: steady calls only.
    const auto steadyFrom = (size_t) std::min<double> ((double) calls.size() / 2, 0.5 * rate / blockSize);
    std::vector<double> steady (calls.begin() + (long) steadyFrom, calls.end());
    const double blockSeconds = blockSize / rate;
    const double largest = *std::max_element (steady.begin(), steady.end());
    double sum = 0.0;
    std::vector<double> lumps;
    long lastLump = -1, gaps = 0, gapBlocks = 0;
    for (size_t i = 0; i < steady.size(); ++i)
    {
        sum += steady[i];
        if (steady[i] <= 0.5 * largest)
            continue;
        lumps.push_back (steady[i]);
        if (lastLump >= 0)
        {
            gapBlocks += (long) i - lastLump;
            ++gaps;
        }
        lastLump = (long) i;
    }
    auto sorted = steady;
    std::sort (sorted.begin(), sorted.end());
    std::sort (lumps.begin(), lumps.end());
    state.counters["meanRatio"] = sum / (double) steady.size() / blockSeconds;
    state.counters["p99Ratio"] = sorted[(size_t) (0.99 * (double) (sorted.size() - 1))] / blockSeconds;
    state.counters["largestRatio"] = largest / blockSeconds;
    state.counters["largestMs"] = largest * 1000.0;
    state.counters["lumpMs"] = lumps.empty() ? 0.0 : lumps[lumps.size() / 2] * 1000.0;
    state.counters["lumpPeriod"] = gaps > 0 ? (double) gapBlocks / (double) gaps * blockSize : 0.0;
}

void lumpArguments (benchmark::internal::Benchmark* bench)
{
    for (const int quality : { (int) ztxQualityFine, (int) ztxQualityFast })
    {
        for (const int rate : { 44100, 48000, 96000 })
            for (const int block : { 16, 32, 64, 128, 256, 512, 1024, 4096 })
                bench->Args ({ block, rate, quality, 141 });
        for (const int pitch : { 50, 71, 200 })
            bench->Args ({ 64, 48000, quality, pitch });
    }
}
BENCHMARK (shiftedStreamLumps)->Apply (lumpArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
