#include "core/QFDocumentTypes.h"
#include "core/QFGlobalSettings.h"
#include "core/qfl/XmlChildren.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include "support/BenchClocks.h"
#include "support/BenchRecordings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

/* A host chunk whose first layer holds N sounds mapped over every key, all on one recording,
   loaded through the processor; then a key is pressed every few blocks (and released) for a
   second of audio at 44.1 kHz in 512-sample blocks. Reported per run: longestRatio and
   longestCpuRatio, the longest block in real time and in the audio thread's CPU time as a ratio to
   its deadline (the block's length; above 1 a device would drop out), faultsPerRun, the page
   faults the audio thread took in a second of audio (memory it touched first), and loadMs, the
   load of the chunk on the message thread. With paced 1 the blocks come at real time, as a device
   asks for them (work handed to other threads then has a block's time); with 0 back to back. */

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int blocksPerRun = (int) (sampleRate / blockSize);
constexpr int blocksPerNote = 8;
constexpr double deadlineSeconds = blockSize / sampleRate;

using Clock = std::chrono::steady_clock;

/** The processor's own chunk, with the first layer's one sound copied to count sounds. */
juce::MemoryBlock chunkWithSoundsOnEveryKey (QFProcessor& processor, int count, QFRepitchMode repitchMode)
{
    QFSoundDescription description;
    description.repitchMode = repitchMode;
    const auto& file = BenchRecordings::get (BenchRecordings::Format::wav, 1, 2.0).front();
    description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
    description.keyRange = { 0, 127 };
    auto& layer = processor.getManager().getModel().getLiveState().getLayer (0);
    layer.addSound (description, 0, 0, false);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto document = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto* sounds = document->getChildByName ("Layers")->getChildElement (0)->getChildByName ("Sounds");
    std::vector<std::unique_ptr<juce::XmlElement>> copies;
    for (int i = 1; i < count; ++i)
        copies.push_back (std::make_unique<juce::XmlElement> (*sounds->getFirstChildElement()));
    qfl::appendChildElements (*sounds, std::move (copies));

    block.reset();
    juce::AudioProcessor::copyXmlToBinary (*document, block);
    return block;
}

/** Args: the number of sounds (1 is the reference of a plain note), 1 when they play through the
    pitch shifter (the default of a new sound) or 0 when resampled, and 1 when the blocks are paced
    at real time. */
void manySoundsOnOneKey (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QFGlobalSettings::getInstance().mpeEnabled = false;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    const auto chunk =
        chunkWithSoundsOnEveryKey (processor, (int) state.range (0),
                                   state.range (1) != 0 ? QFRepitchMode::repitch : QFRepitchMode::legacy);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);

    const bool paced = state.range (2) != 0;
    double longest = 0.0, longestCpu = 0.0, loadSeconds = 0.0;
    long faults = 0;
    for (auto _ : state)
    {
        const auto loadStart = Clock::now();
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        loadSeconds = std::max (loadSeconds, std::chrono::duration<double> (Clock::now() - loadStart).count());

        auto nextBlock = Clock::now();
        for (int block = 0; block < blocksPerRun; ++block)
        {
            if (paced)
                std::this_thread::sleep_until (nextBlock);
            nextBlock += std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (deadlineSeconds));
            juce::MidiBuffer midi;
            const int note = 36 + (block / blocksPerNote) % 48;
            if (block % blocksPerNote == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            else if (block % blocksPerNote == blocksPerNote - 1)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), blockSize / 2);

            const auto start = Clock::now();
            const double cpuStart = BenchClocks::threadSeconds();
            const long faultsBefore = BenchClocks::threadPageFaults();
            processor.processBlock (buffer, midi);
            faults += BenchClocks::threadPageFaults() - faultsBefore;
            longestCpu = std::max (longestCpu, BenchClocks::threadSeconds() - cpuStart);
            longest = std::max (longest, std::chrono::duration<double> (Clock::now() - start).count());
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        processor.getManager().getModel().prepare (sampleRate, blockSize); // drops the faded state
    }
    state.counters["longestRatio"] = longest / deadlineSeconds;
    state.counters["longestCpuRatio"] = longestCpu / deadlineSeconds;
    state.counters["faultsPerRun"] = (double) faults / (double) state.iterations();
    state.counters["loadMs"] = loadSeconds * 1000.0;
}
BENCHMARK (manySoundsOnOneKey)
    ->ArgsProduct ({ { 1, 3000 }, { 0, 1 }, { 0, 1 } })
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
} // namespace
