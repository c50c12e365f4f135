#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int notesPerBlock = 8;

void reportRealtime (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * audioSecondsPerIteration, benchmark::Counter::kIsRate);
}

/** An empty state fed eight notes per block, so that it renders in event-cut sub-blocks. */
void renderEmptyStateWithNotes (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int note = 0; note < notesPerBlock; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + note, 0.5f), note * (blockSize / notesPerBlock) + 3);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state, blockSize / sampleRate);
}
BENCHMARK (renderEmptyStateWithNotes)->Unit (benchmark::kMicrosecond);

/** Rendering while a swapped-out state fades: two states sound for the whole 0.1 s fade. */
void renderDuringAFade (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto& manager = processor.getManager();
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    juce::XmlElement document ("Quillfen.Plinkmoor_State");
    manager.getState (document, QFSerializationMode::preset);
    const int blocksPerFade = manager.getModel().getFadeLength() / blockSize;

    for (auto _ : state)
    {
        state.PauseTiming();
        manager.setState (&document, QFSerializationMode::preset);
        state.ResumeTiming();
        for (int block = 0; block < blocksPerFade; ++block)
            processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        state.PauseTiming();
        manager.getModel().prepare (sampleRate, blockSize); // drops what still fades
        state.ResumeTiming();
    }
    reportRealtime (state, blocksPerFade * blockSize / sampleRate);
}
BENCHMARK (renderDuringAFade)->Unit (benchmark::kMicrosecond);

/** The message thread's share of a swap: build and load a state, install it, and delete the state
    it replaced once that has faded. "realtime" is the fade's 0.1 s over the time this takes. */
void swapOnTheMessageThread (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto& manager = processor.getManager();
    auto& model = manager.getModel();
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    juce::XmlElement document ("Quillfen.Plinkmoor_State");
    manager.getState (document, QFSerializationMode::preset);
    const int blocksPerFade = model.getFadeLength() / blockSize + 1;

    for (auto _ : state)
    {
        manager.setState (&document, QFSerializationMode::preset);
        state.PauseTiming();
        for (int block = 0; block < blocksPerFade; ++block)
            processor.processBlock (buffer, midi);
        state.ResumeTiming();
        model.deleteRetiredStates();
    }
    reportRealtime (state, (double) QFModel::fadeSeconds);
}
BENCHMARK (swapOnTheMessageThread)->Unit (benchmark::kMicrosecond);
} // namespace
