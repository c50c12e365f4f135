#include "engine/QFReadCache.h"
#include "engine/QFSampleBlocks.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoice.h"
#include "engine/QFSoundDescription.h"
#include "engine/QFSoundFileHandle.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include "support/BenchClocks.h"
#include "support/BenchRecordings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <thread>

namespace
{
constexpr double sampleRate = BenchRecordings::sampleRate;
constexpr int blockSize = 512;
constexpr int numLayers = QFState::numLayers;
constexpr int numFiles = 32;
constexpr double fileSeconds = 3.0;
/** Notes restart after this long, before the highest-pitched of them reaches its file's end. */
constexpr double passSeconds = 1.5;
/** Roots lie up to this many semitones either side of their keys, so voices resample both ways. */
constexpr int pitchSpread = 6;
constexpr int lowestKey = 24;

using Format = BenchRecordings::Format;

/** An instance whose four layers each hold voicesPerLayer sounds, one per key, on the files in
    turn; the caches hold every block of the files before the notes are played. */
class PlayingInstance
{
public:
    PlayingInstance (const std::vector<juce::File>& files, int voicesPerLayer) : voicesPerLayer (voicesPerLayer)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        for (int layer = 0; layer < numLayers; ++layer)
            for (int k = 0; k < voicesPerLayer; ++k)
                addSound (layer, k, files[(size_t) ((layer * voicesPerLayer + k) % numFiles)]);

        for (int k = 0; k < voicesPerLayer; ++k)
            notes.addEvent (juce::MidiMessage::noteOn (1, lowestKey + k, (juce::uint8) 100), 0);
        fillCaches();
    }

    void renderBlock (bool startNotes)
    {
        processor.processBlock (buffer, startNotes ? notes : noNotes);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    void stopNotes()
    {
        for (int layer = 0; layer < numLayers; ++layer)
            state().getLayer (layer).getRenderer().stopAllVoices();
    }

    int countSoundingVoices()
    {
        int count = 0;
        for (int layer = 0; layer < numLayers; ++layer)
            for (int i = 0; i < QFSynthesiser::numVoices; ++i)
                count +=
                    state().getLayer (layer).getRenderer().getSynthesiser().getSamplerVoice (i).isVoiceActive() ? 1 : 0;
        return count;
    }

private:
    QFState& state() { return processor.getManager().getModel().getLiveState(); }

    void addSound (int layer, int k, const juce::File& file)
    {
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        const int key = lowestKey + k;
        description.keyRange = { key, key + 1 };
        description.lowKey = key;
        description.rootNote = key + (k % (2 * pitchSpread + 1)) - pitchSpread;
        description.repitchMode = QFRepitchMode::legacy;
        state().getLayer (layer).addSound (description, 0, 0, false);
    }

    /** Waits for the preload thread, then has the read cache take in every block of every file. */
    void fillCaches()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        auto& readCache = processor.getManager().getReadCache();
        std::map<juce::int64, std::shared_ptr<QFSoundFile>> files;
        size_t wanted = 0;
        for (int layer = 0; layer < numLayers; ++layer)
            for (auto& sound : state().getLayer (layer).sounds)
                if (auto& handle = *sound->entries.front().handle;
                    files.emplace (handle.getPathKey(), handle.getFile()).second)
                    wanted += (size_t) QFSampleBlocks::countFor (handle.getLengthInSamples());

        const auto step = QFSampleBlocks::samplesPerBlock * juce::jmax (1, readCache.getReadAhead());
        for (int attempt = 0; attempt < 100 && readCache.getNumCachedBlocks() < wanted; ++attempt)
        {
            for (auto& [key, file] : files)
                for (juce::int64 position = 0; position < (juce::int64) (fileSeconds * sampleRate); position += step)
                    readCache.requestBlocks (file, (int) position, true);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    const int voicesPerLayer;
    QFProcessor processor;
    juce::AudioBuffer<float> buffer { processor.getTotalNumOutputChannels(), blockSize };
    juce::MidiBuffer notes;
    juce::MidiBuffer noNotes;
};

/** Args: voices (spread evenly over the four layers), 0 WAV or 1 FLAC. The instance renders
    512-sample blocks at 44.1 kHz through the processor, every voice reading from the caches and
    resampling by up to six semitones either way; notes restart every 1.5 s. "realtime" is the
    ratio to real time, "load" the share of one core, "loadPerVoice" that share per voice. */
void renderVoices (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const auto format = state.range (1) == 0 ? Format::wav : Format::flac;
    const juce::ScopedJuceInitialiser_GUI juce;
    PlayingInstance instance (BenchRecordings::get (format, numFiles, fileSeconds), voices / numLayers);

    const int blocksPerPass = (int) (passSeconds * sampleRate) / blockSize;
    instance.renderBlock (true);
    if (instance.countSoundingVoices() != voices)
    {
        state.SkipWithError ("not every note found a voice");
        return;
    }

    int block = 1;
    for (auto _ : state)
    {
        if (block == blocksPerPass)
        {
            state.PauseTiming();
            instance.stopNotes();
            block = 0;
            state.ResumeTiming();
        }
        instance.renderBlock (block++ == 0);
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["load"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["loadPerVoice"] =
        benchmark::Counter (audioSeconds * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (renderVoices)
    ->ArgNames ({ "voices", "flac" })
    ->ArgsProduct ({ { 16, 64, 128, 256 }, { 0, 1 } })
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);

/** Args: voices (WAV, as renderVoices). The same instance renders passes of notes in turn back to
    back and paced to real time (sleeping until each block is due, as a device's thread waits),
    so that both figures come from one run of one machine. Reported as the audio thread's CPU per
    voice and second of audio, the first block of each pass (the note starts) left out:
    backToBackUs, pacedUs, and pacedRatio (paced over back to back). */
void renderVoicesPaced (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const juce::ScopedJuceInitialiser_GUI juce;
    PlayingInstance instance (BenchRecordings::get (Format::wav, numFiles, fileSeconds), voices / numLayers);

    constexpr int passesPerMode = 6;
    const int blocksPerPass = (int) (passSeconds * sampleRate) / blockSize;
    const auto blockPeriod = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
        std::chrono::duration<double> (blockSize / sampleRate));
    double cpuSeconds[2] {};
    int blocksTimed[2] {};

    for (auto _ : state)
        for (int pass = 0; pass < 2 * passesPerMode; ++pass)
        {
            const int paced = pass % 2;
            instance.stopNotes();
            auto due = std::chrono::steady_clock::now();
            for (int block = 0; block < blocksPerPass; ++block)
            {
                const auto before = BenchClocks::threadSeconds();
                instance.renderBlock (block == 0);
                if (block > 0)
                {
                    cpuSeconds[paced] += BenchClocks::threadSeconds() - before;
                    ++blocksTimed[paced];
                }
                if (paced != 0)
                    std::this_thread::sleep_until (due += blockPeriod);
            }
        }

    const auto perVoiceSecond = [&] (int paced)
    { return 1.0e6 * cpuSeconds[paced] / (blocksTimed[paced] * blockSize / sampleRate) / voices; };
    state.counters["backToBackUs"] = perVoiceSecond (0);
    state.counters["pacedUs"] = perVoiceSecond (1);
    state.counters["pacedRatio"] = perVoiceSecond (1) / perVoiceSecond (0);
}
BENCHMARK (renderVoicesPaced)->ArgName ("voices")->Arg (128)->Iterations (1)->UseRealTime()->Unit (benchmark::kSecond);
} // namespace
