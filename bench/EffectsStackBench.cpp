#include "core/QFEffectVocabulary.h"
#include "effects/QFEffectFactory.h"
#include "effects/QFEffectsStack.h"
#include "parameters/QFParameterRangedNorm.h"
#include "session/QFPlayhead.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int subBlockLength = 128;

const QFEffectVocabulary::ParameterIdTable gainIds { "gain" };

/** A gain read through its binding every sub-block: what every effect does at the least, standing
    in for the real effect types until they are part of the program. */
class GainEffect : public QFEffectBase
{
public:
    class State : public QFEffectStateBase
    {
    public:
        State()
        {
            addEntry (gain, gainIds, 0);
            finishEntries();
        }
        juce::String getName() const override { return "Gain"; }
        QFEffectType getType() const override { return QFEffectType::distortion; }

        QFParameterRangedNorm<float> gain { 0.9f };
    };

    explicit GainEffect (QFPlayhead* playhead) : QFEffectBase (playhead, std::make_unique<State>()) {}
    void prepare (double, int) override {}
    void release() override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain (static_cast<State&> (getState()).gain.getValue());
    }
};

/** One 512-sample block of a layer stack with four active slots, rendered the way the layer
    renderer drives it (sub-blocks of 128), with the given number of sounding MIDI channels.
    "realtime" is audio seconds rendered per second: the ratio to real time. */
void layerStackWithFourActiveSlots (benchmark::State& state)
{
    const int soundingChannels = (int) state.range (0);
    const QFEffectFactory::ScopedBuilderForTesting standIn (QFEffectType::distortion,
                                                            QFEffectFactory::builderOf<GainEffect>());
    juce::CriticalSection callbackLock;
    QFPlayhead playhead (callbackLock);
    QFEffectsStack stack (playhead, QFEffectsStack::layerMode);
    for (int slot = 0; slot < QFEffectsStack::numSlots; ++slot)
        stack.setEffectType (slot, QFEffectType::distortion);
    stack.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> voice (2, subBlockLength);
    for (int i = 0; i < subBlockLength; ++i)
        for (int c = 0; c < 2; ++c)
            voice.setSample (c, i, 0.1f * std::sin ((float) i * 0.05f));

    juce::AudioBuffer<float> layerBuffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        layerBuffer.clear();
        for (int start = 0; start < blockSize; start += subBlockLength)
        {
            juce::AudioBuffer<float> view (layerBuffer.getArrayOfWritePointers(), 2, start, subBlockLength);
            stack.prepareChannelBuffers (view);
            for (int channel = 0; channel < soundingChannels; ++channel)
                for (int c = 0; c < 2; ++c)
                    stack.getChannelBuffer (channel).copyFrom (c, 0, voice, c, 0, subBlockLength);
            stack.process (view, midi);
        }
        benchmark::DoNotOptimize (layerBuffer.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (layerStackWithFourActiveSlots)->Arg (1)->Arg (4)->Arg (16)->Unit (benchmark::kMicrosecond);
} // namespace
