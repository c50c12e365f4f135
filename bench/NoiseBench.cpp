#include "effects/QFEffectsStack.h"
#include "session/QFPlayhead.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int subBlockLength = 128;

/** One 512-sample block of a layer stack whose slot 0 holds the noise effect, with a noise note
    held on the given number of MIDI channels, in sub-blocks of 128 as the layer renderer drives
    it. "realtime" is audio seconds rendered per second: the ratio to real time. */
void layerStackWithSoundingNoise (benchmark::State& state)
{
    const int soundingChannels = (int) state.range (0);
    juce::CriticalSection callbackLock;
    QFPlayhead playhead (callbackLock);
    QFEffectsStack stack (playhead, QFEffectsStack::layerMode);
    stack.setEffectType (0, QFEffectType::noise);
    stack.prepareToPlay (sampleRate, blockSize);
    for (int channel = 1; channel <= soundingChannels; ++channel)
        stack.handleNoiseMidi (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100), true);

    juce::AudioBuffer<float> layerBuffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        layerBuffer.clear();
        for (int start = 0; start < blockSize; start += subBlockLength)
        {
            juce::AudioBuffer<float> view (layerBuffer.getArrayOfWritePointers(), 2, start, subBlockLength);
            stack.prepareChannelBuffers (view);
            stack.process (view, midi);
        }
        benchmark::DoNotOptimize (layerBuffer.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (layerStackWithSoundingNoise)->Arg (1)->Arg (16)->Unit (benchmark::kMicrosecond);
} // namespace
