/*
 * Measures what an instance costs while idle: no sounds are loaded and no MIDI events are put in.
 */
#include "processor/QFProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** processBlock of a fresh instance; reports the audio rendered per second of CPU as "realtime". */
void processBlockOfFreshInstance (benchmark::State& state)
{
    // Declared before the processor so that JUCE is still running when the processor is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // 1000 iterations of 512 samples are about 11.6 s of audio.
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (processBlockOfFreshInstance)->Unit (benchmark::kMicrosecond);
} // namespace
