/*
 * Measures how fast single audio effects run, each in two setups: sixteen chained copies fed short
 * sub-blocks, and one copy fed whole host blocks. A static initialiser registers both benchmarks
 * for each effect type, with an optional function that changes the effect's settings. A run builds
 * its effects around one playhead and one common state, then copies a stretch of a prepared signal
 * into a work buffer and processes it in place. Both setups report audio seconds rendered per
 * second of measured time.
 */
#include "effects/QFChorus.h"
#include "effects/QFCompressor.h"
#include "effects/QFDelay.h"
#include "effects/QFDistortion.h"
#include "effects/QFEqualiser.h"
#include "effects/QFFilter.h"
#include "effects/QFLimiter.h"
#include "effects/QFLoFi.h"
#include "effects/QFPhaser.h"
#include "effects/QFReverb.h"
#include "session/QFPlayhead.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int hostBlockSize = 512;
constexpr int layerSubBlockSize = 128; // a layer stack runs its chains in sub-blocks of at most this
constexpr int layerChannels = 16;      // one chain per MIDI channel

/** Half a second of a loud tone with some noise: over the compressor's and limiter's thresholds. */
juce::AudioBuffer<float> makeSource()
{
    juce::AudioBuffer<float> source (2, 22050);
    // The fixed seed gives every run the same noise, so results stay comparable. Peaks stay within
    // about 0.65: 0.6 from the sine plus at most 0.05 from the noise.
    juce::Random random (3);
    for (int i = 0; i < source.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            source.setSample (ch, i, 0.6f * (float) std::sin (0.0627 * i) + 0.1f * (random.nextFloat() - 0.5f));
    return source;
}

// Member order matters: the playhead is built on the lock, and the instances, declared last, are
// destroyed before the state and playhead they were given.
template <typename Effect>
struct Chains
{
    juce::CriticalSection playheadLock;
    QFPlayhead playhead { playheadLock };
    typename Effect::State common;
    std::vector<std::unique_ptr<Effect>> instances;

    Chains (int count, const std::function<void (typename Effect::State&)>& setUp)
    {
        // An empty function must not be called, as std::function would throw. Settings go in
        // before any instance is bound or prepared.
        if (setUp)
            setUp (common);
        playhead.setSampleRate (sampleRate);
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<Effect> (&playhead));
            instances.back()->bindToCommonState (common);
            instances.back()->prepare (sampleRate, hostBlockSize);
        }
    }
};

void reportRealtime (benchmark::State& state, int samplesPerIteration)
{
    const double audioSeconds = (double) state.iterations() * samplesPerIteration / sampleRate;
    // kIsRate divides by the measured time: 1000 iterations of 512 samples are about 11.6 s of
    // audio, so a run taking 0.1 s reports about 116.
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

/** Sixteen instances, as a layer stack with every channel sounding runs them: each in sub-blocks. */
template <typename Effect>
void layerStack (benchmark::State& state, std::function<void (typename Effect::State&)> setUp)
{
    Chains<Effect> chains (layerChannels, setUp);
    const auto source = makeSource();
    // Starts are taken modulo this, 22050 - 128 = 21922, so a copy never reads past the end of the
    // source.
    const int lastStart = source.getNumSamples() - layerSubBlockSize;
    // The largest offset, 15 * 1297 = 19455, is below lastStart, so the sixteen channels start at
    // different places.
    constexpr int channelOffset = 1297;
    juce::AudioBuffer<float> channel (2, layerSubBlockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int sub = 0; sub < hostBlockSize; sub += layerSubBlockSize)
        {
            for (size_t index = 0; index < chains.instances.size(); ++index)
            {
                // Each channel plays its own part of the source, as different notes would.
                const int start = (position + (int) index * channelOffset) % lastStart;
                // Processing overwrites the buffer, so it is refilled each time; otherwise a chain
                // would get the previous chain's output.
                for (int ch = 0; ch < 2; ++ch)
                    channel.copyFrom (ch, 0, source, ch, start, layerSubBlockSize);
                auto& instance = chains.instances[index];
                instance->process (channel, midi);
                benchmark::DoNotOptimize (channel.getReadPointer (0));
            }
            // Moves on only after all chains have run, so each chain hears consecutive sub-blocks
            // until the wrap.
            position = (position + layerSubBlockSize) % lastStart;
        }
    }
    // The sixteen channels sound together, so an iteration counts as one host block of audio, not
    // sixteen.
    reportRealtime (state, hostBlockSize);
}

/** One instance on the whole host block, as the master stack runs it. */
template <typename Effect>
void masterStack (benchmark::State& state, std::function<void (typename Effect::State&)> setUp)
{
    Chains<Effect> chains (1, setUp);
    const auto source = makeSource();
    juce::AudioBuffer<float> mix (2, hostBlockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            mix.copyFrom (ch, 0, source, ch, position, hostBlockSize);
        chains.instances.front()->process (mix, midi);
        benchmark::DoNotOptimize (mix.getReadPointer (0));
        // Wraps at 21538: after 43 blocks, 22016 becomes 478, so later passes read the source at
        // shifted positions.
        position = (position + hostBlockSize) % (source.getNumSamples() - hostBlockSize);
    }
    reportRealtime (state, hostBlockSize);
}

void noisyLoFi (QFEffects::QFLoFi::State& state)
{
    state.noiseAmount.setStoredTyped (0.5f);
}

template <typename Effect>
void registerBoth (const std::string& name, std::function<void (typename Effect::State&)> setUp = {})
{
    // The 16 in the name is plain text and must be changed together with layerChannels.
    benchmark::RegisterBenchmark (("layerStack16/" + name).c_str(), layerStack<Effect>, setUp)
        ->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (("masterStack/" + name).c_str(), masterStack<Effect>, setUp)
        ->Unit (benchmark::kMicrosecond);
}

const bool registered = []
{
    registerBoth<QFEffects::QFReverb> ("Reverb");
    registerBoth<QFEffects::QFDelay> ("Delay");
    registerBoth<QFEffects::QFEqualiser> ("Equaliser");
    registerBoth<QFEffects::QFFilter> ("Filter");
    registerBoth<QFEffects::QFDistortion> ("Distortion");
    registerBoth<QFEffects::QFChorus> ("Chorus");
    registerBoth<QFEffects::QFPhaser> ("Phaser");
    registerBoth<QFEffects::QFLoFi> ("LoFi");
    registerBoth<QFEffects::QFLoFi> ("LoFiWithNoise", noisyLoFi);
    registerBoth<QFEffects::QFCompressor> ("Compressor");
    registerBoth<QFEffects::QFLimiter> ("Limiter");
    return true;
}();
} // namespace
