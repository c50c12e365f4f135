#include "effects/QFDelay.h"
#include "effects/QFDistortion.h"
#include "effects/QFEqualiser.h"
#include "effects/QFFilter.h"
#include "effects/QFReverb.h"
#include "processor/QFPlayhead.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int layerChannels = 16;  // a layer stack runs one instance per MIDI channel
constexpr int layerSubBlock = 128; // the render sub-block limit
constexpr int masterBlock = 512;

/** numInstances instances of one effect, bound to one common State, each processing its own
    stereo block of noise. Reports "realtime": seconds of audio per second of processing. */
template <typename Effect> void runInstances (benchmark::State& state, int numInstances, int blockSize)
{
    const juce::ScopedNoDenormals noDenormals; // as the processor renders
    juce::CriticalSection lock;
    QFPlayhead playhead (lock);
    playhead.setSampleRate (sampleRate);

    typename Effect::State common;
    std::vector<std::unique_ptr<Effect>> instances;
    std::vector<juce::AudioBuffer<float>> buffers;
    juce::AudioBuffer<float> source (2, blockSize);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() - 0.5f);

    for (int i = 0; i < numInstances; ++i)
    {
        instances.push_back (std::make_unique<Effect> (&playhead));
        instances.back()->bindToCommonState (common);
        instances.back()->prepare (sampleRate, blockSize);
        buffers.emplace_back (2, blockSize);
    }

    juce::MidiBuffer midi;
    for (auto _ : state)
        for (int i = 0; i < numInstances; ++i)
        {
            auto& buffer = buffers[(size_t) i];
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, 0, blockSize);
            instances[(size_t) i]->process (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

template <typename Effect> void layerStackOf16Channels (benchmark::State& state)
{
    runInstances<Effect> (state, layerChannels, layerSubBlock);
}

template <typename Effect> void masterStack (benchmark::State& state)
{
    runInstances<Effect> (state, 1, masterBlock);
}
} // namespace

BENCHMARK_TEMPLATE (layerStackOf16Channels, QFEffects::QFReverb)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (layerStackOf16Channels, QFEffects::QFDelay)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (layerStackOf16Channels, QFEffects::QFEqualiser)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (layerStackOf16Channels, QFEffects::QFFilter)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (layerStackOf16Channels, QFEffects::QFDistortion)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (masterStack, QFEffects::QFReverb)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (masterStack, QFEffects::QFDelay)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (masterStack, QFEffects::QFEqualiser)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (masterStack, QFEffects::QFFilter)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (masterStack, QFEffects::QFDistortion)->Unit (benchmark::kMicrosecond);
