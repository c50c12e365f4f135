#include "engine/QFSamplerVoice.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitPool.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include "support/BenchClocks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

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
/** Shifts beyond what a sound's tune reaches take the layer's transpose and octave (+36) too. */
constexpr int layerShift = 36;
constexpr int largestTune = 127;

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

void waitForTheKit()
{
    // Lets the preload thread take in the sample's first blocks and the kit build what it was asked.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    while (! QFShifterKitPool::getInstance().isSettled() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
}

/** What one prepared stereo shifter takes: the pages it touched, and what it allocated. */
struct ShifterFootprint
{
    double residentMB = 0.0;
    double heapMB = 0.0;
};

struct MemoryReading
{
    double resident = 0.0;
    double heap = 0.0;

    /** First returns what earlier frees left to the system, so that new pages show as resident. */
    static MemoryReading now()
    {
        malloc_trim (0);
        std::ifstream statm ("/proc/self/statm");
        long size = 0, pages = 0;
        statm >> size >> pages;
        const auto info = mallinfo2();
        return { (double) pages * (double) sysconf (_SC_PAGESIZE), (double) info.uordblks + (double) info.hblkhd };
    }
};

/** The footprint at rate: the mean of a few shifters built side by side (and kept until the end). */
ShifterFootprint measureFootprint (double rate, std::vector<std::unique_ptr<QFShifterKitInstance>>& kept)
{
    constexpr int count = 16;
    const auto before = MemoryReading::now();
    for (int i = 0; i < count; ++i)
        kept.push_back (std::make_unique<QFShifterKitInstance> (ztxMaxChannels, rate, i));
    const auto after = MemoryReading::now();
    constexpr double megabyte = 1 << 20;
    return { (after.resident - before.resident) / count / megabyte, (after.heap - before.heap) / count / megabyte };
}

/** Measured once, before the kit builds anything, at 44.1 and 96 kHz. */
ShifterFootprint footprintAt (double rate)
{
    static const auto footprints = []
    {
        std::vector<std::unique_ptr<QFShifterKitInstance>> kept;
        const auto low = measureFootprint (sampleRate, kept);
        return std::make_pair (low, measureFootprint (96000.0, kept));
    }();
    return rate > sampleRate ? footprints.second : footprints.first;
}

/** Arg: sample rate (44100 or 96000). "residentMB" is the memory one prepared stereo shifter
    touched, "heapMB" what it allocated. */
void shifterMemory (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto footprint = footprintAt ((double) state.range (0));
        state.counters["residentMB"] = footprint.residentMB;
        state.counters["heapMB"] = footprint.heapMB;
    }
}
BENCHMARK (shifterMemory)->Arg (44100)->Arg (96000)->Iterations (1)->Unit (benchmark::kMillisecond);

/** Arg: voices. Tells the kit that many voices may shift at once at 44.1 kHz and waits until it has
    built them; "shifters" is the fine shifters the kit then holds, "residentMB" and "heapMB" their
    memory, and "fastShifters" the fast ones beside them. While
    the voices run the kit keeps QFShifterKitPool::spareInstances more beside them. Registered
    before the voice benchmarks, so that the kit starts empty. */
void shifterPoolMemory (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    auto& pool = QFShifterKitPool::getInstance();
    const int owner = 0;
    const auto footprint = footprintAt (sampleRate);
    for (auto _ : state)
    {
        ztxSetDemand (&owner, ztxMaxChannels, (float) sampleRate, voices);
        waitForTheKit();
        const int shifters = pool.getNumBuilt (ztxQualityFine);
        state.counters["shifters"] = shifters;
        state.counters["fastShifters"] = pool.getNumBuilt (ztxQualityFast);
        state.counters["residentMB"] = footprint.residentMB * shifters;
        state.counters["heapMB"] = footprint.heapMB * shifters;
        ztxSetDemand (&owner, ztxMaxChannels, (float) sampleRate, 0);
    }
}
BENCHMARK (shifterPoolMemory)->Arg (64)->Arg (256)->Iterations (1)->Unit (benchmark::kMillisecond);

/** One voice per key on layer 1 in poly mode; shift 0 spreads the roots around the keys, any other
    shift puts every note that many semitones above its recording. */
struct RepitchRig
{
    RepitchRig (int voices, bool repitch, int shift)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        auto& layer = processor.getManager().getModel().getLiveState().getLayer (0);
        const int fromLayer = shift - lowestKey > largestTune ? layerShift : 0;
        if (fromLayer > 0)
        {
            layer.transpose.setStoredTyped (12);
            layer.octave.setStoredTyped (4);
        }
        for (int k = 0; k < voices; ++k)
        {
            QFSoundDescription description;
            description.files.push_back ({ qfl::File (RepitchBenchFile::get().getFullPathName()), 120 });
            const int key = lowestKey + k;
            description.keyRange = { key, key + 1 };
            description.lowKey = key;
            description.rootNote = shift == 0 ? key + (k % (2 * pitchSpread + 1)) - pitchSpread : 0;
            description.tune = shift == 0 ? 0 : std::clamp (shift - fromLayer - key, -largestTune, largestTune);
            description.repitchMode = repitch ? QFRepitchMode::repitch : QFRepitchMode::legacy;
            layer.addSound (description, 0, 0, false);
            notes.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        }
        renderer = &layer.getRenderer();
        waitForTheKit();
    }

    /** Renders one block, restarting the notes every pass; returns the block's CPU time. */
    double renderBlock()
    {
        const double before = BenchClocks::threadSeconds();
        processor.processBlock (buffer, block++ == 0 ? notes : noNotes);
        const double spent = BenchClocks::threadSeconds() - before;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return spent;
    }

    bool passEnded() const noexcept { return block == blocksPerPass; }
    bool startsNotes() const noexcept { return block == 0; }
    void restart()
    {
        renderer->stopAllVoices();
        block = 0;
    }

    QFProcessor processor;
    QFLayerRenderer* renderer = nullptr;
    juce::MidiBuffer notes, noNotes;
    juce::AudioBuffer<float> buffer { processor.getTotalNumOutputChannels(), blockSize };
    const int blocksPerPass = (int) (passSeconds * sampleRate) / blockSize;
    int block = 0;
};

/** The most CPU time a block took, for the blocks where the notes start (their shifters prime) and
    for the others. */
struct WorstBlocks
{
    double start = 0.0;
    double running = 0.0;
};

void reportVoices (benchmark::State& state, int voices, const WorstBlocks& worst, long fallbacks)
{
    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["voicesPerCore"] = benchmark::Counter (audioSeconds * voices, benchmark::Counter::kIsRate);
    state.counters["worstStartMs"] = 1000.0 * worst.start;
    state.counters["worstBlockMs"] = 1000.0 * worst.running;
    state.counters["blockMs"] = 1000.0 * blockSize / sampleRate;
    state.counters["fallbacks"] = (double) fallbacks;
}

/** Args: voices (all on layer 1), 0 legacy (resampling) or 1 repitch (shifter), and the semitones
    every note lies above its recording (0: roots spread 6 semitones either side of the keys). The
    instance renders 512-sample blocks at 44.1 kHz through the processor; notes restart every
    1.5 s. "realtime" is the ratio to real time, "voicesPerCore" how many such voices one core
    renders in real time, "worstStartMs" the most CPU time a block took in which all notes start,
    "worstBlockMs" the most any other block took (a block lasts "blockMs"), "fallbacks" the notes
    that found no free shifter. */
void renderRepitchVoices (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const juce::ScopedJuceInitialiser_GUI juce;
    RepitchRig rig (voices, state.range (1) == 1, (int) state.range (2));
    const auto missesBefore = QFShifterKitPool::getInstance().getNumMisses();

    WorstBlocks worst;
    for (auto _ : state)
    {
        if (rig.passEnded())
        {
            state.PauseTiming();
            rig.restart();
            state.ResumeTiming();
        }
        const bool starts = rig.startsNotes();
        const double spent = rig.renderBlock();
        auto& slot = starts ? worst.start : worst.running;
        slot = std::max (slot, spent);
    }
    reportVoices (state, voices, worst, QFShifterKitPool::getInstance().getNumMisses() - missesBefore);
}
BENCHMARK (renderRepitchVoices)
    ->ArgNames ({ "voices", "repitch", "shift" })
    ->ArgsProduct ({ { 1, 4, 8, 16 }, { 0, 1 }, { 0 } })
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);
// The extremes: the shifter's highest pitch (+36), and what the stored fields allow beyond it.
BENCHMARK (renderRepitchVoices)
    ->ArgNames ({ "voices", "repitch", "shift" })
    ->ArgsProduct ({ { 1, 16 }, { 1 }, { 36, 64, 186 } })
    ->UseRealTime()
    ->Unit (benchmark::kMicrosecond);

} // namespace
