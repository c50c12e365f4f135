#include "core/QFConstants.h"
#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFShiftedStreamBudget.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitPool.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include "support/BenchClocks.h"
#include "support/BenchRecordings.h"
#include "support/DevicePriority.h"
#include "support/PacedDevice.h"
#include "support/ProcessMemory.h"
#include "support/SceneProbes.h"
#include "support/ShiftedTone.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

/* The chord scene, as a musician plays a sound in its default mode: one 10 s recording (24-bit
   stereo at 44.1 kHz) mapped over every key with its root at C4, on one layer or on all four (the
   same recording on each), its notes through a pitch and time shifter each (repitch) or resampled
   (legacy). A chord of 1, 4, 8 or 16 keys up to an octave either side of the root is held for
   5.5 s and released (its keys on one sample, or rolled within a block as a hand plays them), 654
   blocks in all (as long at other block sizes and rates), through the processor with its preload thread, read-cache workers and shifter
   threads running, paced as an audio device calls it (PacedDevice) on a thread at a real-time
   priority where the system allows it. Half a second of blocks without notes comes first, as a
   device runs before anyone plays, and is not counted.

   chordScene reports per run: overDeadline (blocks of the 654 finished after their deadline),
   longestMs (the longest block), onsetMs (the block of the chord's note-ons, which makes the
   starts it has time for), heldP90Ms and heldP99Ms (the 90th and 99th percentile of the held
   chord's blocks from half a second after its note-ons: its steady load, which the longest block
   mixes up with the machine's rare stalls), audioLoad (the audio thread's CPU over real time: 1 is a whole
   core), helpersLoad (the render helpers', which render shifted notes beside the audio thread),
   workersLoad (every other thread's of the process: streaming, shifter starts and builds),
   shifted (the most notes sounding through the fine shifter at once), and at the end of the
   hold: fine (notes through the fine shifter), degraded (notes of the repitch sounds that do
   not: fast, through the fast shifter, which keeps their length, and resampled, which does
   not), late (fine notes whose start came after its lateness, which then play fast), fineCost
   and fastCost (the cost of one stream of each, as the budget has measured it so far), realtime
   (1 when the audio thread got its real-time priority) and cores (the CPUs the process may run
   on, which taskset narrows).

   shiftedStreamCost: the cost of one shifted stream in the whole process against the kit alone,
   in the same run. Its chord, on one layer in repitch, starts one note after another (so that
   every note gets its shifter) and is held; then about 3 s of held blocks and the kit alone (as
   many streams of the scene's recording, read into memory, at the chord's pitch ratios, at the
   rate and in the blocks the voices' shifters work in) take turns of ten blocks, the kit's turn
   in two halves: one stream after the other on the calling thread as fast as it goes, then paced
   as the scene's voices are rendered (in the state's sub-blocks, a batch of the render helpers
   each, as many helpers taking part as the voices' batches have).
   processStreamLoad is the process's CPU over the held blocks, net of as many blocks of the
   scene without notes, per stream and second of audio (a share of one core), kitStreamLoad the
   kit's on one thread and ratio the first over it; pacedKitStreamLoad the paced kit's (its
   thread's and the helpers' CPU) and ratioToPacedKit the first over it, which leaves what the
   voices add around the kit: a kit paced and spread over several cores costs more per stream
   than one run back to back on one. The scene's blocks are paced, since blocks rendered ahead
   of the clock are taken for a bounce and rendered as offline. */

namespace
{
constexpr double fileSeconds = 10.0;
constexpr int rootKey = 60;
/** The chord's keys, in semitones from the root: a chord of n keys holds the first n. Within ten
    semitones above the root, so that a resampled note does not run out of the recording. */
constexpr std::array<int, 16> chordIntervals { 7, -5, 4, -12, 10, -8, 2, -3, 9, -10, 5, -7, 1, -1, 3, 8 };
constexpr juce::uint8 velocity = 100;
/** chordScene's rolled chords: a key every 31 samples, 16 keys within one block (10 ms). */
constexpr int rolledChordSamples = 31;

constexpr double leadInSeconds = 0.5;
constexpr double heldSeconds = 5.5;
/** The held chord's steady blocks start once its notes have started (late ones included). */
constexpr double heldFromSeconds = 0.5;
/** 654 blocks of 512 samples at 48 kHz. */
constexpr double sceneSeconds = 6.976;

/** shiftedStreamCost: blocks for the notes' starts, and the turns of the held chord (about 3 s). */
constexpr int startBlocks = (int) (0.5 / PacedDevice::blockSeconds);
constexpr int turnBlocks = 10;
constexpr int turns = 30;

//==================================================================================================
// Each figure has one source here.

/** Notes sounding through the fine shifter now, in the process. */
int fineNotesNow()
{
    return QFShiftedStreamBudget::getFineStreams();
}

/** Notes sounding through the fast shifter now, in the process. */
int fastNotesNow()
{
    return QFShiftedStreamBudget::getFastStreams();
}

/** Fine notes whose start came too late, since the process started. */
long lateNotesSoFar()
{
    return QFShiftedStreamBudget::getNoteCounts().late;
}

/** The CPU time of the render helpers. */
double helpersCpuSeconds()
{
    return qfl::RealtimeWorkers::getInstance().getWorkerCpuSeconds();
}

/** The CPU time every other thread of the process but the calling one (the audio thread) has used. */
double workersCpuSeconds()
{
    return BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - BenchClocks::threadSeconds() - helpersCpuSeconds();
}

/** The CPUs the process may run on: what taskset leaves it, not the machine's count. */
int allowedCores()
{
    return qfl::RealtimeWorkers::countUsableCores();
}

//==================================================================================================
const juce::File& sceneRecording()
{
    return BenchRecordings::get (BenchRecordings::Format::wav, 1, fileSeconds).front();
}

/** The scene's recording, read whole into memory. */
juce::AudioBuffer<float> readSceneRecording()
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (sceneRecording().createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

juce::MidiMessage noteMessage (int chordKey, bool on)
{
    const int key = rootKey + chordIntervals[(size_t) chordKey];
    return on ? juce::MidiMessage::noteOn (1, key, velocity) : juce::MidiMessage::noteOff (1, key);
}

juce::MidiBuffer noteEvent (int chordKey, bool on)
{
    juce::MidiBuffer events;
    events.addEvent (noteMessage (chordKey, on), 0);
    return events;
}

/** The chord's keys, all on the block's first sample, or rolled: each the given number of samples
    after the one before, as a hand plays a chord (within the block). */
juce::MidiBuffer chordEvents (int keys, bool on, int rolledSamples = 0, int blockSize = PacedDevice::blockSize)
{
    juce::MidiBuffer events;
    for (int k = 0; k < keys; ++k)
        events.addEvent (noteMessage (k, on), std::min (k * rolledSamples, blockSize - 1));
    return events;
}

/** The recording over every key of the first layers layers, in mode, played by a device of format. */
class ChordScene
{
public:
    ChordScene (int layers, QFRepitchMode mode, const juce::File& recording = sceneRecording(),
                PacedDevice::Format deviceFormat = {})
        : format (deviceFormat)
    {
        processor.prepareToPlay (format.sampleRate, format.blockSize);
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (recording.getFullPathName()), 120 });
        description.keyRange = { 0, 127 };
        description.lowKey = 0;
        description.rootNote = rootKey;
        description.repitchMode = mode;
        for (int layer = 0; layer < layers; ++layer)
            processor.getManager().getModel().getLiveState().getLayer (layer).addSound (description, 0, 0, false);
    }

    /** The instance's state, as a host saves it. */
    juce::MemoryBlock getState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    /** Waits until the preloads are in and the shifter kit has built what the layers' voices may
        need, as when a sound was loaded a while before it is played. */
    bool waitUntilReady()
    {
        if (! SceneProbes::waitForPreloads (processor))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (! QFShifterKitPool::getInstance().isSettled())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    void render (juce::MidiBuffer& events)
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.processBlock (buffer, events);
    }

    /** Paced blocks without notes. */
    PacedDevice::BlockTiming playSilence (int blocks)
    {
        return PacedDevice::play (
            format, blocks, nullptr, [this] (int) { render (noEvents); }, [] (int) {});
    }

    int countSoundingVoices() { return SceneProbes::countSoundingVoices (processor); }
    void stopNotes() { SceneProbes::stopNotes (processor); }

    const PacedDevice::Format format;

private:
    QFProcessor processor;
    juce::AudioBuffer<float> buffer { processor.getTotalNumOutputChannels(), format.blockSize };
    juce::MidiBuffer noEvents;
};

bool sceneIsReady (ChordScene& scene, benchmark::State& state)
{
    if (scene.waitUntilReady())
        return true;
    state.SkipWithError ("the preloads or the shifters never came");
    return false;
}

/** The audio thread's, the helpers' and the other workers' CPU over a run, from the moment it is
    made. */
struct CpuSpan
{
    double audio() const { return BenchClocks::threadSeconds() - audioStart; }
    double helpers() const { return helpersCpuSeconds() - helpersStart; }
    double workers() const { return workersCpuSeconds() - workersStart; }

    const double audioStart = BenchClocks::threadSeconds();
    const double helpersStart = helpersCpuSeconds();
    const double workersStart = workersCpuSeconds();
};

/** Args: layers (1 or 4), keys in the chord, 1 repitch or 0 legacy, the samples between the keys
    of a rolled chord (0: all on one sample), and the device's block size and rate. One paced run of
    the scene, its audio thread at the priority a JACK server gives its clients. */
void chordScene (benchmark::State& state)
{
    const auto layers = (int) state.range (0);
    const auto keys = (int) state.range (1);
    const auto mode = state.range (2) != 0 ? QFRepitchMode::repitch : QFRepitchMode::legacy;
    const PacedDevice::Format format { (int) state.range (4), (double) state.range (5) };
    const auto notes = layers * keys;
    const juce::ScopedJuceInitialiser_GUI juce;
    auto noteOns = chordEvents (keys, true, (int) state.range (3), format.blockSize);
    auto noteOffs = chordEvents (keys, false);
    juce::MidiBuffer noEvents;
    const int sceneBlocks = format.blocksIn (sceneSeconds);
    const int releaseBlock = format.blocksIn (heldSeconds);
    const int heldFromBlock = format.blocksIn (heldFromSeconds);

    for (auto _ : state)
    {
        ChordScene scene (layers, mode, sceneRecording(), format);
        if (! sceneIsReady (scene, state))
            return;

        const DevicePriority priority (DevicePriority::jackClientPriority);
        scene.playSilence (format.blocksIn (leadInSeconds));
        const auto lateBefore = lateNotesSoFar();
        int shifted = 0, soundingAtStart = 0, fineAtHoldEnd = 0, fastAtHoldEnd = 0;
        const CpuSpan cpu;
        const auto timing = PacedDevice::play (
            format, sceneBlocks, nullptr,
            [&] (int block) {
                scene.render (block == 0 ? noteOns : block == releaseBlock ? noteOffs : noEvents);
            },
            [&] (int block)
            {
                shifted = std::max (shifted, fineNotesNow());
                if (block == 0)
                    soundingAtStart = scene.countSoundingVoices();
                if (block == releaseBlock - 1)
                {
                    fineAtHoldEnd = fineNotesNow();
                    fastAtHoldEnd = fastNotesNow();
                }
            });
        const auto audioCpu = cpu.audio();
        const auto helpersCpu = cpu.helpers();
        const auto workersCpu = cpu.workers();
        scene.stopNotes();
        if (soundingAtStart != notes)
        {
            state.SkipWithError ("not every note found a voice");
            return;
        }

        const auto audioSeconds = timing.blocks * format.blockSeconds();
        state.SetIterationTime (audioSeconds);
        state.counters["deadlineMs"] = format.blockSeconds() * 1.0e3;
        state.counters["overDeadline"] = timing.overDeadline;
        state.counters["longestMs"] = timing.longestBlock * 1.0e3;
        state.counters["onsetMs"] = timing.firstBlock * 1.0e3;
        // The held chord's blocks, once its notes have started.
        state.counters["heldP90Ms"] = timing.quantile (0.9, heldFromBlock, releaseBlock) * 1.0e3;
        state.counters["heldP99Ms"] = timing.quantile (0.99, heldFromBlock, releaseBlock) * 1.0e3;
        state.counters["p99Share"] = timing.quantile (0.99, 0, sceneBlocks) / format.blockSeconds();
        state.counters["audioLoad"] = audioCpu / audioSeconds;
        state.counters["helpersLoad"] = helpersCpu / audioSeconds;
        state.counters["workersLoad"] = workersCpu / audioSeconds;
        state.counters["shifted"] = shifted;
        const bool repitch = mode == QFRepitchMode::repitch;
        state.counters["fine"] = fineAtHoldEnd;
        state.counters["degraded"] = repitch ? notes - fineAtHoldEnd : 0;
        state.counters["fast"] = fastAtHoldEnd;
        state.counters["resampled"] = repitch ? notes - fineAtHoldEnd - fastAtHoldEnd : 0;
        state.counters["late"] = (double) (lateNotesSoFar() - lateBefore);
        state.counters["fineCost"] = QFShiftedStreamBudget::getCost (ztxQualityFine);
        state.counters["fastCost"] = QFShiftedStreamBudget::getCost (ztxQualityFast);
        state.counters["realtime"] = priority.isGranted() ? 1 : 0;
        state.counters["cores"] = allowedCores();
    }
}
/** The 512-sample blocks at 48 kHz of a studio's usual set-up, with rolled chords among them, the
    small blocks musicians play live with, at 48 and 96 kHz, and the smallest a host may give. */
void chordSceneCases (benchmark::internal::Benchmark* bench)
{
    constexpr int usual = PacedDevice::blockSize, usualRate = (int) PacedDevice::sampleRate;
    bench->ArgsProduct ({ { 1, QFState::numLayers }, { 1, 4, 8, 16 }, { 1, 0 }, { 0 }, { usual }, { usualRate } });
    bench->Args ({ 1, 16, 1, rolledChordSamples, usual, usualRate });
    bench->Args ({ QFState::numLayers, 8, 1, rolledChordSamples, usual, usualRate });
    bench->Args ({ QFState::numLayers, 16, 1, rolledChordSamples, usual, usualRate });
    for (const auto& [block, rate] :
         { std::pair { 64, 48000 }, { 128, 48000 }, { 256, 48000 }, { 128, 96000 }, { 256, 96000 } })
        bench->ArgsProduct ({ { 1, QFState::numLayers }, { 4, 8, 16 }, { 1, 0 }, { 0 }, { block }, { rate } });
    for (const int block : { 16, 32 })
        bench->ArgsProduct ({ { 1, QFState::numLayers }, { 8 }, { 1 }, { 0 }, { block }, { 48000 } });
}
BENCHMARK (chordScene)
    ->ArgNames ({ "layers", "keys", "repitch", "rolled", "block", "rate" })
    ->Apply (chordSceneCases)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);

//==================================================================================================
/** The process's CPU seconds over blocks paced blocks without new notes. */
double processCpuOver (ChordScene& scene, int blocks)
{
    const auto start = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    scene.playSilence (blocks);
    return BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - start;
}

/** Starts the chord's notes one after another (their starts, a few milliseconds each, go to the
    start workers: a start that comes too late plays through the fast shifter) until each of them
    got the fine shifter, within a few attempts. */
bool startEveryNoteShifted (ChordScene& scene, int keys)
{
    constexpr int attempts = 3;
    constexpr int blocksBetweenNotes = 4;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        std::vector<juce::MidiBuffer> noteOns;
        for (int k = 0; k < keys; ++k)
            noteOns.push_back (noteEvent (k, true));
        juce::MidiBuffer noEvents;
        PacedDevice::play (
            keys * blocksBetweenNotes + startBlocks, PacedDevice::devicePace,
            [&] (int block)
            {
                const auto key = block / blocksBetweenNotes;
                const bool starts = block % blocksBetweenNotes == 0 && key < keys;
                scene.render (starts ? noteOns[(size_t) key] : noEvents);
            },
            [] (int) {});
        if (fineNotesNow() == keys)
            return true;
        scene.stopNotes();
        scene.playSilence (startBlocks);
    }
    return false;
}

/** streams streams of the scene's recording through the kit alone, at the chord's pitch ratios, at
    the rate and in the blocks the voices' shifters work in: on the calling thread one stream after
    the other (shiftFor), or paced as the scene's voices are rendered (playLikeTheVoices). */
class KitAlone
{
public:
    explicit KitAlone (int streams)
    {
        ztxSetDemand (&owner, ShiftedTone::numChannels, (float) rate, streams);
        for (int k = 0; k < streams; ++k)
            tasks.push_back (std::make_unique<StreamTask> (&owner, std::exp2 (chordIntervals[(size_t) k] / 12.0),
                                                           recording, block * k / streams));
    }

    ~KitAlone()
    {
        tasks.clear();
        ztxSetDemand (&owner, ShiftedTone::numChannels, (float) rate, 0);
    }

    KitAlone (const KitAlone&) = delete;
    KitAlone& operator= (const KitAlone&) = delete;

    bool isRunning() const
    {
        return std::all_of (tasks.begin(), tasks.end(), [] (const auto& task) { return task->tone.isRunning(); });
    }

    /** Shifts every stream for about seconds of audio, in whole blocks, one stream after the other
        on the calling thread (what is left over comes in the next call). */
    void shiftFor (double seconds)
    {
        samplesOwed += seconds * rate;
        const auto start = BenchClocks::threadSeconds();
        for (; samplesOwed >= block; samplesOwed -= block)
        {
            for (auto& task : tasks)
                task->shiftOneBlock();
            audioSeconds += block / rate;
        }
        cpuSeconds += BenchClocks::threadSeconds() - start;
    }

    /** Plays blocks device blocks paced, each rendered as the state renders its shifted voices:
        in its sub-blocks, each a batch of the render helpers with a task per stream, as many
        helpers taking part as the voices' batches have. Each stream calls the kit once a block of
        its output is due, at an offset of its own, as notes started one after another do. */
    void playLikeTheVoices (int blocks)
    {
        auto& helpers = qfl::RealtimeWorkers::getInstance();
        const auto start = BenchClocks::threadSeconds() + helpers.getWorkerCpuSeconds();
        PacedDevice::play (
            blocks, PacedDevice::devicePace, [this, &helpers] (int) { renderBlockOnHelpers (helpers); }, [] (int) {});
        pacedCpuSeconds += BenchClocks::threadSeconds() + helpers.getWorkerCpuSeconds() - start;
        pacedAudioSeconds += blocks * PacedDevice::blockSeconds;
    }

    /** The calling thread's CPU in shiftFor, and the audio it shifted per stream, so far. */
    double getCpuSeconds() const noexcept { return cpuSeconds; }
    double getAudioSeconds() const noexcept { return audioSeconds; }
    /** The CPU of the calling thread and the helpers in playLikeTheVoices, and its audio, so far. */
    double getPacedCpuSeconds() const noexcept { return pacedCpuSeconds; }
    double getPacedAudioSeconds() const noexcept { return pacedAudioSeconds; }

private:
    // The voices' shifters work at the recording's rate where it is below the output's.
    static constexpr double rate = std::min (
        { BenchRecordings::sampleRate, PacedDevice::sampleRate, QFSamplerVoiceMPEBackendRepitching::maxWorkRate });
    static constexpr int block = QFSamplerVoiceMPEBackendRepitching::shifterBlockSize;

    /** One stream, with outputs of its own, so that the helpers may shift streams side by side. */
    struct StreamTask final : qfl::RealtimeWorkers::Task
    {
        StreamTask (const void* owner, double pitch, const juce::AudioBuffer<float>& recording, int offset)
            : tone (owner, rate, pitch, ztxQualityFine, &recording), samplesOwed (offset)
        {
        }

        void shiftOneBlock()
        {
            tone.process (outputs, block);
            benchmark::DoNotOptimize (left.data());
        }

        /** The kit calls due once samples more of the output are. */
        void owe (double samples) noexcept { samplesOwed += samples; }

        void runTask() noexcept override
        {
            for (; samplesOwed >= block; samplesOwed -= block)
                shiftOneBlock();
        }

        ShiftedTone tone;
        double samplesOwed;
        std::vector<float> left = std::vector<float> ((size_t) block), right = std::vector<float> ((size_t) block);
        float* outputs[ShiftedTone::numChannels] = { left.data(), right.data() };
    };

    void renderBlockOnHelpers (qfl::RealtimeWorkers& helpers)
    {
        constexpr int subBlocks = PacedDevice::blockSize / QFConstants::maxSubBlockLength;
        for (int sub = 0; sub < subBlocks; ++sub)
        {
            qfl::RealtimeWorkers::Batch batch (&helpers);
            for (auto& task : tasks)
            {
                task->owe (QFConstants::maxSubBlockLength * rate / PacedDevice::sampleRate);
                batch.add (*task);
            }
            batch.limitWorkers (QFShiftedStreamBudget::workersFor (false));
            if (sub == subBlocks - 1)
                batch.markLastOfRun();
            batch.run();
        }
    }

    const int owner = 0;
    const juce::AudioBuffer<float> recording = readSceneRecording();
    std::vector<std::unique_ptr<StreamTask>> tasks;
    double samplesOwed = 0.0, cpuSeconds = 0.0, audioSeconds = 0.0;
    double pacedCpuSeconds = 0.0, pacedAudioSeconds = 0.0;
};

/** Arg: streams (the chord's keys, on one layer in repitch). The held chord and the kit alone take
    short turns, so that both meet the machine as busy as it is; what the instance's threads do
    during the kit's turns counts as theirs. */
void shiftedStreamCost (benchmark::State& state)
{
    const auto streams = (int) state.range (0);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto heldSeconds = turns * turnBlocks * PacedDevice::blockSeconds;

    for (auto _ : state)
    {
        ChordScene scene (1, QFRepitchMode::repitch);
        if (! sceneIsReady (scene, state))
            return;
        KitAlone kit (streams);
        if (! kit.isRunning())
        {
            state.SkipWithError ("the kit had no instance");
            return;
        }

        double idleCpu = 0.0, heldCpu = 0.0;
        bool shiftedThroughout = true;
        {
            const DevicePriority priority;
            idleCpu = processCpuOver (scene, turns * turnBlocks);
            if (! startEveryNoteShifted (scene, streams))
            {
                state.SkipWithError ("a note of the chord never shifted");
                return;
            }
            const auto processStart = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
            for (int turn = 0; turn < turns; ++turn)
            {
                scene.playSilence (turnBlocks);
                kit.shiftFor (turnBlocks * PacedDevice::blockSeconds);
                kit.playLikeTheVoices (turnBlocks);
            }
            heldCpu = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart - kit.getCpuSeconds()
                      - kit.getPacedCpuSeconds();
            shiftedThroughout = fineNotesNow() == streams;
        }
        scene.stopNotes();
        if (! shiftedThroughout)
        {
            state.SkipWithError ("a note stopped shifting");
            return;
        }

        const auto processStreamLoad = (heldCpu - idleCpu) / (streams * heldSeconds);
        const auto kitStreamLoad = kit.getCpuSeconds() / (streams * kit.getAudioSeconds());
        const auto pacedKitStreamLoad = kit.getPacedCpuSeconds() / (streams * kit.getPacedAudioSeconds());
        state.SetIterationTime (heldSeconds);
        state.counters["processStreamLoad"] = processStreamLoad;
        state.counters["kitStreamLoad"] = kitStreamLoad;
        state.counters["ratio"] = processStreamLoad / kitStreamLoad;
        state.counters["pacedKitStreamLoad"] = pacedKitStreamLoad;
        state.counters["ratioToPacedKit"] = processStreamLoad / pacedKitStreamLoad;
        state.counters["cores"] = allowedCores();
    }
}
BENCHMARK (shiftedStreamCost)
    ->ArgName ("streams")
    ->Arg (4)
    ->Arg (8)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);

/** chordSceneStates: not a measurement. Writes the scene's recording, the instance's states of
    1 and 4 layers in repitch and legacy, and the chord's keys (chord-keys.txt, the MIDI note
    numbers in the order a chord takes them) into the folder PLINKMOOR_CHORD_STATES_DIR names, for
    a host to play the scene (bench/ardour). */
void chordSceneStates (benchmark::State& state)
{
    const auto* folderName = std::getenv ("PLINKMOOR_CHORD_STATES_DIR");
    if (folderName == nullptr || ! juce::File::isAbsolutePath (folderName))
    {
        state.SkipWithError ("PLINKMOOR_CHORD_STATES_DIR names no absolute folder");
        return;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        const juce::File folder (folderName);
        const auto recording = folder.getChildFile ("scene.wav");
        if (! folder.createDirectory() || ! sceneRecording().copyFileTo (recording))
        {
            state.SkipWithError ("the folder could not be written");
            return;
        }
        for (const int layers : { 1, QFState::numLayers })
            for (const auto mode : { QFRepitchMode::repitch, QFRepitchMode::legacy })
            {
                ChordScene scene (layers, mode, recording);
                const auto block = scene.getState();
                const auto name = "state-" + juce::String (layers)
                                  + (mode == QFRepitchMode::repitch ? "-repitch.bin" : "-legacy.bin");
                folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
            }
        juce::StringArray keys;
        for (int k = 0; k < (int) chordIntervals.size(); ++k)
            keys.add (juce::String (noteMessage (k, true).getNoteNumber()));
        folder.getChildFile ("chord-keys.txt").replaceWithText (keys.joinIntoString (" ") + "\n");
    }
}
BENCHMARK (chordSceneStates)->Iterations (1);
} // namespace

namespace
{
/* instancesMemory: the resident memory of instances of the scene's four-layer state in one process,
   in repitch or legacy. Each case runs in a fresh process of this program (instancesMemoryChild),
   so that nothing an earlier case left counts. The process prepares the instances as a host does
   and waits until their threads are done (preloads read, shifters built): idleMB is what they
   add to the process, nothing playing, and perInstanceMB that over the instances. Then every
   instance plays a chord of 8 keys for a second (paced, all of them in each block, as a host
   renders its tracks) and releases it: chordMB is what they add once idle again. fineReady and
   fastReady: the shifters of each quality the process keeps ready, idle.
   Args: 1 repitch or 0 legacy, the instances. */
constexpr const char* memoryCaseVariable = "PLINKMOOR_MEMORY_CASE";
constexpr int memoryChordKeys = 8;
constexpr double memoryChordSeconds = 1.0;
constexpr double memorySettleSeconds = 2.0;

double residentMegabytes()
{
    return ProcessMemory::statusMegabytes ("VmRSS:");
}

/** The process's resident memory once what its threads do meanwhile is done. */
double settledResidentMegabytes()
{
    std::this_thread::sleep_for (std::chrono::duration<double> (memorySettleSeconds));
    return residentMegabytes();
}

/** Runs in the child: prints the figures the parent reads. */
void instancesMemoryChild (benchmark::State& state)
{
    const auto* memoryCase = std::getenv (memoryCaseVariable);
    int repitch = 0, instances = 0;
    if (memoryCase == nullptr || std::sscanf (memoryCase, "%d %d", &repitch, &instances) != 2 || instances <= 0)
    {
        state.SkipWithError ("run by instancesMemory only");
        return;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        sceneRecording();
        const double baseMB = settledResidentMegabytes();
        std::vector<std::unique_ptr<ChordScene>> scenes;
        for (int i = 0; i < instances; ++i)
            scenes.push_back (std::make_unique<ChordScene> (QFState::numLayers, repitch != 0 ? QFRepitchMode::repitch
                                                                                             : QFRepitchMode::legacy));
        for (auto& scene : scenes)
            if (! sceneIsReady (*scene, state))
                return;
        const double idleMB = settledResidentMegabytes();
        const int fineReady = QFShifterKitPool::getInstance().getNumBuilt (ztxQualityFine);
        const int fastReady = QFShifterKitPool::getInstance().getNumBuilt (ztxQualityFast);

        auto noteOns = chordEvents (memoryChordKeys, true);
        auto noteOffs = chordEvents (memoryChordKeys, false);
        juce::MidiBuffer noEvents;
        const int chordBlocks = PacedDevice::Format {}.blocksIn (memoryChordSeconds);
        PacedDevice::play (
            chordBlocks, PacedDevice::devicePace,
            [&] (int block)
            {
                for (auto& scene : scenes)
                    scene->render (block == 0 ? noteOns : block == chordBlocks - 1 ? noteOffs : noEvents);
            },
            [] (int) {});
        for (auto& scene : scenes)
            scene->playSilence (PacedDevice::Format {}.blocksIn (0.5));
        const double chordMB = settledResidentMegabytes();
        std::printf ("memoryCase idleMB=%.1f chordMB=%.1f fineReady=%d fastReady=%d\n", idleMB - baseMB,
                     chordMB - baseMB, fineReady, fastReady);
        std::fflush (stdout);
    }
}
BENCHMARK (instancesMemoryChild)->Iterations (1);

/** Runs this program on the case given and reads the figures it printed; false when it printed
    none. */
struct InstancesMemory
{
    double idleMB = 0.0, chordMB = 0.0;
    int fineReady = 0, fastReady = 0;
};

bool measureInstancesInAChild (int repitch, int instances, InstancesMemory& memory)
{
    char program[4096] {};
    if (::readlink ("/proc/self/exe", program, sizeof (program) - 1) <= 0)
        return false;
    const auto memoryCase = juce::String (repitch) + " " + juce::String (instances);
    ::setenv (memoryCaseVariable, memoryCase.toRawUTF8(), 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { program, "--benchmark_filter=^instancesMemoryChild/" });
    ::unsetenv (memoryCaseVariable);
    if (! started)
        return false;
    const auto output = child.readAllProcessOutput();
    const auto line =
        output.fromFirstOccurrenceOf ("memoryCase ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    if (line.isEmpty())
        return false;
    const auto figure = [&line] (const char* name) { return line.fromFirstOccurrenceOf (name, false, false); };
    memory.idleMB = figure ("idleMB=").getDoubleValue();
    memory.chordMB = figure ("chordMB=").getDoubleValue();
    memory.fineReady = figure ("fineReady=").getIntValue();
    memory.fastReady = figure ("fastReady=").getIntValue();
    return true;
}

void instancesMemory (benchmark::State& state)
{
    const auto repitch = (int) state.range (0);
    const auto instances = (int) state.range (1);
    if (std::getenv (memoryCaseVariable) != nullptr)
    {
        state.SkipWithError ("already in a child");
        return;
    }
    for (auto _ : state)
    {
        InstancesMemory memory;
        if (! measureInstancesInAChild (repitch, instances, memory))
        {
            state.SkipWithError ("the child process reported nothing");
            return;
        }
        state.counters["idleMB"] = memory.idleMB;
        state.counters["perInstanceMB"] = memory.idleMB / instances;
        state.counters["chordMB"] = memory.chordMB;
        state.counters["fineReady"] = memory.fineReady;
        state.counters["fastReady"] = memory.fastReady;
    }
}
BENCHMARK (instancesMemory)
    ->ArgNames ({ "repitch", "instances" })
    ->ArgsProduct ({ { 1, 0 }, { 1, 2, 4, 8 } })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
} // namespace
