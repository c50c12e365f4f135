#include "engine/FlacFloatReader.h"

#include "support/BenchRecordings.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double fileSeconds = 8.0;
constexpr int blockSize = 512; // what a read-cache worker reads per call
constexpr int numChannels = BenchRecordings::numChannels;

using Clock = std::chrono::steady_clock;

/** Reads the whole file in blocks through AudioFormatReader::read (float* const* ...), as the
    read-cache workers do; returns the seconds this took. */
double readWholeFile (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block)
{
    const auto started = Clock::now();
    for (juce::int64 start = 0; start < reader.lengthInSamples; start += blockSize)
        reader.read (block.getArrayOfWritePointers(), numChannels, start, blockSize);
    benchmark::DoNotOptimize (block.getReadPointer (0));
    return std::chrono::duration<double> (Clock::now() - started).count();
}

/** Reads the 24-bit stereo file with readFile once with the framework's FLAC reader and once with
    FlacFloatReader per iteration, alternating which goes first. "framework" and "ours" are the
    audio seconds each reads per second (its ratio to real time), "speedup" how many times faster
    ours reads. */
template <typename ReadFile>
void compareReaders (benchmark::State& state, ReadFile&& readFile)
{
    const auto file = BenchRecordings::get (BenchRecordings::Format::flac, 1, fileSeconds).front();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> framework (formats.createReaderFor (file));
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    auto ours = FlacFloatReader::create (stream);
    if (framework == nullptr || ours == nullptr)
    {
        state.SkipWithError ("the file does not open");
        return;
    }

    juce::AudioBuffer<float> block (numChannels, blockSize);
    double frameworkSeconds = 0.0, oursSeconds = 0.0;
    bool oursFirst = false;
    for (auto _ : state)
    {
        const auto first = oursFirst ? readFile (*ours, block) : readFile (*framework, block);
        const auto second = oursFirst ? readFile (*framework, block) : readFile (*ours, block);
        (oursFirst ? oursSeconds : frameworkSeconds) += first;
        (oursFirst ? frameworkSeconds : oursSeconds) += second;
        oursFirst = ! oursFirst;
        state.SetIterationTime (first + second);
    }

    const auto audioSeconds = (double) state.iterations() * fileSeconds;
    state.counters["framework"] = audioSeconds / frameworkSeconds;
    state.counters["ours"] = audioSeconds / oursSeconds;
    state.counters["speedup"] = frameworkSeconds / oursSeconds;
}

/** The whole file in order, as a voice's read-ahead asks for it. */
void readFlacFile (benchmark::State& state)
{
    compareReaders (state, readWholeFile);
}
BENCHMARK (readFlacFile)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);

/** Reads runs of eight blocks that start at scattered blocks of the file, as read-ahead requests
    from several voices arrive; returns the seconds this took. */
double readScatteredRuns (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block)
{
    constexpr int runBlocks = 8;
    const auto numBlocks = reader.lengthInSamples / blockSize;
    juce::Random random (42);
    const auto started = Clock::now();
    for (juce::int64 run = 0; run < numBlocks / runBlocks; ++run)
    {
        const auto first = random.nextInt64() % juce::jmax<juce::int64> (1, numBlocks - runBlocks);
        for (int b = 0; b < runBlocks; ++b)
            reader.read (block.getArrayOfWritePointers(), numChannels, (std::abs (first) + b) * blockSize, blockSize);
    }
    benchmark::DoNotOptimize (block.getReadPointer (0));
    return std::chrono::duration<double> (Clock::now() - started).count();
}

/** Runs of blocks at scattered places: each run starts with a seek. */
void readFlacRuns (benchmark::State& state)
{
    compareReaders (state, readScatteredRuns);
}
BENCHMARK (readFlacRuns)->UseManualTime()->Iterations (10)->Unit (benchmark::kMillisecond);
} // namespace
