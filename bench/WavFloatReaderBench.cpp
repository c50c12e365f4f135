#include "engine/PcmWavFloatReader.h"

#include "support/BenchRecordings.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int blockSize = 512; // what a read-cache worker reads per call
constexpr double fileSeconds = 8.0;

using Clock = std::chrono::steady_clock;

/** Reads the whole file from the start in blocks, as the read cache's workers do; returns the
    seconds it took. */
double readWholeFile (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block)
{
    const auto started = Clock::now();
    for (juce::int64 start = 0; start < reader.lengthInSamples; start += blockSize)
        reader.read (block.getArrayOfWritePointers(), block.getNumChannels(), start, blockSize);
    benchmark::DoNotOptimize (block.getReadPointer (0));
    return std::chrono::duration<double> (Clock::now() - started).count();
}

/** A stream over the file itself, or over a copy of its bytes in memory. */
std::unique_ptr<juce::InputStream> openStream (const juce::File& file, bool inMemory)
{
    if (! inMemory)
        return std::unique_ptr<juce::InputStream> (file.createInputStream().release());
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return std::make_unique<juce::MemoryInputStream> (bytes, true);
}

/** An 8 s 24-bit stereo WAV file, read through AudioFormatReader::read (float* const* ...) in
    512-sample blocks by our reader and by the framework's, one after the other in each iteration.
    Arg: 0 reads the file (which the system has cached), 1 a copy in memory, which leaves the
    decoding alone. "ours" and "framework" are the ratios to real time (seconds of audio read per
    second), "speedup" how many times faster ours read. */
void readWav24StereoInBlocks (benchmark::State& state)
{
    const auto& file = BenchRecordings::get (BenchRecordings::Format::wav, 1, fileSeconds).front();
    const auto inMemory = state.range (0) != 0;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> theirs (formats.createReaderFor (openStream (file, inMemory)));
    auto stream = openStream (file, inMemory);
    const auto ours = PcmWavFloatReader::create (stream);
    if (theirs == nullptr || ours == nullptr)
    {
        state.SkipWithError ("the file did not open");
        return;
    }

    juce::AudioBuffer<float> block (BenchRecordings::numChannels, blockSize);
    readWholeFile (*theirs, block); // brings the file into the system's cache
    double oursSeconds = 0.0, theirSeconds = 0.0;
    for (auto _ : state)
    {
        const auto oursThisTime = readWholeFile (*ours, block);
        const auto theirsThisTime = readWholeFile (*theirs, block);
        oursSeconds += oursThisTime;
        theirSeconds += theirsThisTime;
        state.SetIterationTime (oursThisTime + theirsThisTime);
    }

    const auto audioSeconds = (double) state.iterations() * (double) ours->lengthInSamples / ours->sampleRate;
    state.counters["ours"] = audioSeconds / oursSeconds;
    state.counters["framework"] = audioSeconds / theirSeconds;
    state.counters["speedup"] = theirSeconds / oursSeconds;
}
BENCHMARK (readWav24StereoInBlocks)
    ->ArgName ("memory")
    ->Arg (0)
    ->Arg (1)
    ->UseManualTime()
    ->MinTime (2.0)
    ->Unit (benchmark::kMillisecond);
} // namespace
