#include "engine/QFSamplerVoice.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double fileSeconds = 3.0;
/** Notes restart after this long, so note starts (and the shifter's priming) are part of the cost. */
constexpr double passSeconds = 1.5;
constexpr int lowestKey = 48;
/** Roots lie up to this many semitones either side of their keys, so voices shift both ways. */
constexpr int pitchSpread = 6;

/** One stereo 24-bit recording of a tone with a little noise, written once per process. */
class RepitchBenchFile
{
public:
    static const juce::File& get()
    {
        static RepitchBenchFile instance;
        return instance.file;
    }

    ~RepitchBenchFile() { file.deleteFile(); }

private:
    RepitchBenchFile()
        : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("plinkmoor-repitch-bench", ".wav"))
    {
        const auto numSamples = (int) (fileSeconds * sampleRate);
        juce::AudioBuffer<float> audio (2, numSamples);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, 0.4f * (float) std::sin (0.02 * i) + 0.03f * (random.nextFloat() - 0.5f));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    }

    juce::File file;
};

/** Args: voices (all on layer 1), 0 legacy (resampling) or 1 repitch (shifter). The instance
    renders 512-sample blocks at 44.1 kHz through the processor; notes restart every 1.5 s.
    "realtime" is the ratio to real time, "voicesPerCore" how many such voices one core renders in
    real time. */
void renderRepitchVoices (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const bool repitch = state.range (1) == 1;
    const juce::ScopedJuceInitialiser_GUI juce;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto& layer = processor.getManager().getModel().getLiveState().getLayer (0);
    juce::MidiBuffer notes, noNotes;
    for (int k = 0; k < voices; ++k)
    {
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (RepitchBenchFile::get().getFullPathName()), 120 });
        const int key = lowestKey + k;
        description.keyRange = { key, key + 1 };
        description.lowKey = key;
        description.rootNote = key + (k % (2 * pitchSpread + 1)) - pitchSpread;
        description.repitchMode = repitch ? QFRepitchMode::repitch : QFRepitchMode::legacy;
        layer.addSound (description, 0, 0, false);
        notes.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
    }
    // Lets the preload thread take in the sample's first blocks and the kit build its spares.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    const int blocksPerPass = (int) (passSeconds * sampleRate) / blockSize;
    int block = 0;
    for (auto _ : state)
    {
        if (block == blocksPerPass)
        {
            state.PauseTiming();
            layer.getRenderer().stopAllVoices();
            block = 0;
            state.ResumeTiming();
        }
        processor.processBlock (buffer, block++ == 0 ? notes : noNotes);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["voicesPerCore"] = benchmark::Counter (audioSeconds * voices, benchmark::Counter::kIsRate);
}
BENCHMARK (renderRepitchVoices)
    ->ArgNames ({ "voices", "repitch" })
    ->ArgsProduct ({ { 1, 4, 8, 16 }, { 0, 1 } })
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);
} // namespace
