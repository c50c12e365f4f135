#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "performance/QFArpEngine.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int subBlockSize = 128; // the state calls the layer renderer per sub-block
constexpr int numHeldKeys = 8;

/** The arpeggiator's playback as the layer renderer runs it: eight held keys at 1/64 triplets
    with the sequencer repeating every step eight times, in mono mode so note-offs wait for later
    sub-blocks. */
void arpeggiateEightKeys (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, subBlockSize);
    auto& layer = processor.getManager().getModel().getLiveState().getLayer (0);
    layer.voiceMode.setStoredTyped (QFVoiceMode::mono);

    QFArpEngine arp (processor.getManager().getPlayhead(), layer);
    arp.setSequencerActive (true, false);
    arp.setArpeggiatorNoteLength (QFNoteLength::sixtyFourthTriplet, false);
    for (int step = 0; step < QFArpEngine::numSteps; ++step)
        arp.setDensityForStep (step, 5);

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int key = 0; key < numHeldKeys; ++key)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + key * 3, (juce::uint8) 100), 0);
    arp.process (midi, subBlockSize);

    for (auto _ : state)
    {
        midi.clear();
        arp.process (midi, subBlockSize);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * subBlockSize / sampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK (arpeggiateEightKeys)->Unit (benchmark::kMicrosecond);
} // namespace
