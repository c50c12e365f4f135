#include "core/QFGlobalSettings.h"
#include "engine/QFReadCache.h"
#include "engine/QFSampleBlocks.h"
#include "engine/QFSoundDescription.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include "support/BenchClocks.h"
#include "support/BenchRecordings.h"
#include "support/DevicePriority.h"
#include "support/PacedDevice.h"
#include "support/ProcessMemory.h"
#include "support/SceneProbes.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>

/* The streaming scene: 128 distinct recordings of 8 s (24-bit stereo at 44.1 kHz, half WAV and
   half FLAC), one sound per key spread over the four layers, N keys held for 6 s at 48 kHz in
   512-sample blocks, through the processor with its preload thread and read-cache workers running,
   paced to real time as an audio device would call it. With N = 256 every file has a second sound
   on another key at another pitch. The notes are resampled up to four semitones either way.

   cold: the files are out of the system's cache when the scene loads; warm: they are in it.
   Reported per voice and second of audio, net of the same scene rendered without notes:
   audioUs (the audio thread's CPU), workersUs (the read cache's workers') and processUs (every
   thread's). Per run: overDeadline (blocks that finished after their deadline), cpuOverDeadline
   (blocks whose own CPU time was longer than a block: the other late ones waited for a core),
   longestMs and longestCpuMs (the longest block in real time and in CPU time), misses (reads that
   found a block in neither cache after a note's first block of samples: silence, since the audio
   thread reads no file), startMisses (within it), peakMB
   (peak resident memory of the whole run) and startMB (the resident memory before the scene was
   built, which includes what earlier cases of the same process left behind: a case run in a
   process of its own gives its true peak).
   audioLoad and processLoad are the CPU time of the audio thread and of every thread as a ratio
   to real time, notes included (1 would be a whole core). realtime is 1 when the audio thread
   played at a real-time priority, as a device's thread does (the streaming threads keep theirs). */

namespace
{
constexpr double outputRate = PacedDevice::sampleRate;
constexpr int blockSize = PacedDevice::blockSize;
constexpr int numLayers = QFState::numLayers;
constexpr int numFiles = 128;
constexpr double fileSeconds = 8.0;
constexpr double heldSeconds = 6.0;
constexpr double idleSeconds = 1.0;
// Within 8 s of file for 6 s at the highest pitch (44.1 kHz files at 48 kHz).
constexpr int pitchSpread = 4;
constexpr int settingsPreloadBuffers = QFGlobalSettings::defaultPreloadCacheBuffers;
constexpr int settingsReadCacheSize = QFGlobalSettings::defaultReadCacheSize;

using Format = BenchRecordings::Format;
using Clock = std::chrono::steady_clock;

std::vector<juce::File> sceneFiles()
{
    std::vector<juce::File> files;
    const auto& wavs = BenchRecordings::get (Format::wav, numFiles / 2, fileSeconds);
    const auto& flacs = BenchRecordings::get (Format::flac, numFiles / 2, fileSeconds);
    for (int i = 0; i < numFiles / 2; ++i)
    {
        files.push_back (wavs[(size_t) i]);
        files.push_back (flacs[(size_t) i]);
    }
    return files;
}

/** The scene's preload and read-cache settings, with threads read-cache workers. */
void useSceneSettings (int threads)
{
    auto& settings = QFGlobalSettings::getInstance();
    settings.preloadCacheBuffers = settingsPreloadBuffers;
    settings.readCacheSize = settingsReadCacheSize;
    settings.readCacheThreads = threads;
}

void setSystemCache (const std::vector<juce::File>& files, bool cached)
{
    juce::HeapBlock<char> chunk (1 << 20);
    for (const auto& file : files)
    {
        if (cached)
        {
            juce::FileInputStream in (file);
            while (in.read (chunk, 1 << 20) > 0)
            {
            }
            continue;
        }
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close (fd);
    }
}

/** The CPU time the read cache's running workers have used so far. */
double workerCpuSeconds (const QFReadCache& cache)
{
    double seconds = 0.0;
    for (int i = 0; i < QFReadCache::maxWorkers; ++i)
    {
        const auto thread = cache.getWorkerThreadId (i);
        clockid_t clock {};
        if (thread != nullptr && ::pthread_getcpuclockid ((pthread_t) thread, &clock) == 0)
            seconds += BenchClocks::cpuSeconds (clock);
    }
    return seconds;
}

/** Starts the peak resident size afresh (Linux). */
void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

/** CPU and deadlines of a paced run of blocks. */
struct PacedRun : PacedDevice::BlockTiming
{
    double audioCpu = 0.0, processCpu = 0.0, workersCpu = 0.0;
    /** Blocks the instance rendered as offline (it took the host to run ahead of the clock), and
        the first of them (-1: none). */
    int offlineBlocks = 0, firstOfflineBlock = -1;
};

using PacedDevice::BlockSchedule;
using PacedDevice::devicePace;

/** overDeadline, longestMs, cpuOverDeadline, longestCpuMs, misses, startMisses and realtime of a
    paced run, with the pool's miss counts from before and after it. */
void reportBlocks (benchmark::State& state, const PacedRun& run, const QFSoundFilePool::MissCounts& before,
                   const QFSoundFilePool::MissCounts& after, bool realTimeGranted)
{
    state.counters["overDeadline"] = run.overDeadline;
    state.counters["longestMs"] = run.longestBlock * 1.0e3;
    state.counters["cpuOverDeadline"] = run.cpuOverDeadline;
    state.counters["longestCpuMs"] = run.longestBlockCpu * 1.0e3;
    state.counters["misses"] = (double) (after.afterNoteStart - before.afterNoteStart);
    state.counters["startMisses"] = (double) (after.atNoteStart - before.atNoteStart);
    state.counters["realtime"] = realTimeGranted ? 1 : 0;
}

class Scene
{
public:
    /** An instance without sounds, for a state to be loaded into. */
    explicit Scene (int voices) : numVoices (voices) { processor.prepareToPlay (outputRate, blockSize); }

    /** The sounds resample unless told to go through the pitch shifter (the mode a new sound has). */
    Scene (const std::vector<juce::File>& files, int voices, QFRepitchMode mode = QFRepitchMode::legacy)
        : numVoices (voices), repitchMode (mode)
    {
        processor.prepareToPlay (outputRate, blockSize);
        for (int k = 0; k < numFiles; ++k)
            addSound (k % numLayers, k, files[(size_t) k], k + (k % (2 * pitchSpread + 1)) - pitchSpread);
        // A second sound on every file, on another key and layer, at another pitch.
        if (voices > numFiles)
            for (int k = 0; k < numFiles; ++k)
            {
                const int file = (k + numFiles / 2) % numFiles;
                addSound ((k + 1) % numLayers, k, files[(size_t) file],
                          k + ((k + 5) % (2 * pitchSpread + 1)) - pitchSpread);
            }
    }

    /** Waits until the preload thread has read the sounds' first and last blocks, and the read
        cache's workers have committed its memory, so that neither happens in the measured runs. */
    bool waitForPreloads() { return SceneProbes::waitForPreloads (processor); }

    PacedRun play (double seconds, bool withNotes, BlockSchedule schedule = devicePace)
    {
        juce::MidiBuffer notes;
        if (withNotes)
            for (int k = 0; k < std::min (numVoices, numFiles); ++k)
                notes.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0);

        PacedRun run;
        const auto numBlocks = (int) (seconds * outputRate / blockSize);
        const auto audioStart = BenchClocks::threadSeconds();
        const auto processStart = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        const auto workersStart = workerCpuSeconds (readCache());
        static_cast<PacedDevice::BlockTiming&> (run) = PacedDevice::play (
            numBlocks, schedule,
            [&] (int block)
            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, block == 0 ? notes : noNotes);
            },
            [&] (int block)
            {
                if (pool().rendersOffline())
                {
                    run.firstOfflineBlock = run.offlineBlocks++ == 0 ? block : run.firstOfflineBlock;
                }
                if (withNotes && block == 0)
                    soundingAtStart = SceneProbes::countSoundingVoices (processor);
            });
        run.audioCpu = BenchClocks::threadSeconds() - audioStart;
        run.processCpu = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
        run.workersCpu = workerCpuSeconds (readCache()) - workersStart;
        return run;
    }

    juce::MemoryBlock storeState()
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    void loadState (const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    bool waitForCommittedMemory()
    {
        const auto deadline = Clock::now() + std::chrono::seconds (60);
        while (! readCache().isMemoryCommitted() && Clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return readCache().isMemoryCommitted();
    }

    void stopNotes() { SceneProbes::stopNotes (processor); }

    QFSoundFilePool& pool() { return processor.getManager().getSoundFilePool(); }
    QFReadCache& readCache() { return processor.getManager().getReadCache(); }

    int soundingAtStart = 0;

private:
    QFState& state() { return processor.getManager().getModel().getLiveState(); }

    void addSound (int layer, int key, const juce::File& file, int root)
    {
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        description.keyRange = { key, key + 1 };
        description.lowKey = key;
        description.rootNote = root;
        description.repitchMode = repitchMode;
        state().getLayer (layer).addSound (description, 0, 0, false);
    }

    const int numVoices;
    const QFRepitchMode repitchMode = QFRepitchMode::legacy;
    QFProcessor processor;
    juce::AudioBuffer<float> buffer { processor.getTotalNumOutputChannels(), blockSize };
    juce::MidiBuffer noNotes;
};

/** False, with the benchmark marked as failed, when the scene's read cache never made its memory. */
bool readCacheReady (Scene& scene, benchmark::State& state)
{
    if (scene.waitForCommittedMemory())
        return true;
    state.SkipWithError ("the read cache never committed its memory");
    return false;
}

/** Args: voices, 0 cold or 1 warm, read-cache threads (the default and two), 1 when the sounds go
    through the pitch shifter (their notes' starts share the first block's time with the audio
    thread's other work, and the rest go to the start workers) or 0 when they resample. One paced
    run of the whole scene. */
void streamScene (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const bool warm = state.range (1) != 0;
    useSceneSettings ((int) state.range (2));
    const auto repitchMode = state.range (3) != 0 ? QFRepitchMode::repitch : QFRepitchMode::legacy;

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto files = sceneFiles();

    for (auto _ : state)
    {
        setSystemCache (files, warm);
        resetPeakMemory();
        const auto startMegabytes = ProcessMemory::statusMegabytes ("VmRSS:");
        Scene scene (files, voices, repitchMode);
        if (! scene.waitForPreloads())
        {
            state.SkipWithError ("the preloads never came");
            return;
        }

        const DevicePriority priority;
        const auto idle = scene.play (idleSeconds, false);
        const auto missesBefore = scene.pool().getMissCounts();
        const auto held = scene.play (heldSeconds, true);
        const auto misses = scene.pool().getMissCounts();
        scene.stopNotes();
        if (scene.soundingAtStart != voices)
        {
            state.SkipWithError ("not every note found a voice");
            return;
        }

        const auto idleShare = (double) held.blocks / idle.blocks;
        const auto audioSeconds = held.blocks * blockSize / outputRate;
        const auto voiceSeconds = voices * audioSeconds;
        state.SetIterationTime (audioSeconds);
        state.counters["audioUs"] = (held.audioCpu - idle.audioCpu * idleShare) / voiceSeconds * 1.0e6;
        state.counters["processUs"] = (held.processCpu - idle.processCpu * idleShare) / voiceSeconds * 1.0e6;
        state.counters["workersUs"] = (held.workersCpu - idle.workersCpu * idleShare) / voiceSeconds * 1.0e6;
        state.counters["audioLoad"] = held.audioCpu / audioSeconds;
        state.counters["processLoad"] = held.processCpu / audioSeconds;
        reportBlocks (state, held, missesBefore, misses, priority.isGranted());
        state.counters["peakMB"] = ProcessMemory::statusMegabytes ("VmHWM:");
        state.counters["startMB"] = startMegabytes;
    }
}
BENCHMARK (streamScene)
    ->ArgNames ({ "voices", "warm", "threads", "repitch" })
    ->ArgsProduct ({ { 16, 64, 128, 256 }, { 0, 1 }, { QFGlobalSettings::defaultReadCacheThreads, 2 }, { 0 } })
    ->Args ({ 128, 0, QFGlobalSettings::defaultReadCacheThreads, 1 })
    ->Args ({ 128, 1, QFGlobalSettings::defaultReadCacheThreads, 1 })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);

/** The scene stored as a host stores the instance: its state chunk. */
juce::MemoryBlock storedScene (const std::vector<juce::File>& files, int voices,
                               QFRepitchMode mode = QFRepitchMode::legacy)
{
    Scene scene (files, voices, mode);
    return scene.storeState();
}

/** The blocks each file holds as preloaded, by file. */
std::map<juce::String, std::vector<juce::int64>> preloadedBlocksByFile (QFSoundFilePool& pool,
                                                                        const std::vector<juce::File>& files)
{
    std::map<juce::String, std::vector<juce::int64>> blocks;
    for (const auto& file : files)
        if (auto handle = pool.acquire (qfl::File (file.getFullPathName()), 0))
        {
            blocks[file.getFullPathName()] = handle->getFile()->preloaded->getBlocks();
            pool.release (std::move (handle));
        }
    return blocks;
}

/** What any player of the same files must do at least: open each file with the framework's reader
    and decode the blocks the state load preloads. Returns the process's CPU seconds for it. */
double plainPreloadReadSeconds (const std::map<juce::String, std::vector<juce::int64>>& blocksByFile)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> block (2, QFSampleBlocks::samplesPerBlock);
    const auto start = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    for (const auto& [path, blocks] : blocksByFile)
    {
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
        if (reader == nullptr)
            continue;
        for (const auto b : blocks)
            reader->read (&block, 0, QFSampleBlocks::samplesPerBlock, QFSampleBlocks::firstSampleOf (b), true, true);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    return BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - start;
}

/** One iteration of a case that loads the stored scene into a fresh instance. */
struct FreshScene
{
    Scene& scene;
    const juce::MemoryBlock& chunk;
    const std::vector<juce::File>& files;
    int voices;
    bool warm;
};

/** Args 0 and 1: voices, 0 cold or 1 warm. Runs body once per iteration on a fresh scene whose
    read cache is ready and whose files are as cold or warm as asked; false from body ends the run. */
template <typename Body>
void runOnFreshScenes (benchmark::State& state, int readCacheThreads, Body&& body)
{
    const auto voices = (int) state.range (0);
    const bool warm = state.range (1) != 0;
    useSceneSettings (readCacheThreads);

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto files = sceneFiles();
    const auto chunk = storedScene (files, voices);

    for (auto _ : state)
    {
        Scene scene (voices);
        if (! readCacheReady (scene, state))
            return;
        setSystemCache (files, warm);
        if (! body (FreshScene { scene, chunk, files, voices, warm }))
            return;
    }
}

/** What a state load costs, from the moment it is made: the host thread's CPU and the wall time
    until the host's calls return, the process's CPU and the resident memory until the load is over. */
class LoadCost
{
public:
    void callsReturned()
    {
        returned = Clock::now();
        mainCpu = BenchClocks::threadSeconds() - mainStart;
    }

    void loadIsOver (double processCpuSecondsNow)
    {
        loadCpu = processCpuSecondsNow - processStart;
        loadMegabytes = ProcessMemory::statusMegabytes ("VmRSS:") - startMegabytes;
    }

    /** loadCpuS, mainCpuS, loadMs, plainCpuS, loadRatio and loadMB. */
    void report (benchmark::State& state, double plainCpu) const
    {
        state.counters["loadCpuS"] = loadCpu;
        state.counters["mainCpuS"] = mainCpu;
        state.counters["loadMs"] = std::chrono::duration<double, std::milli> (returned - start).count();
        state.counters["plainCpuS"] = plainCpu;
        state.counters["loadRatio"] = loadCpu / plainCpu;
        state.counters["loadMB"] = loadMegabytes;
    }

    const double startMegabytes = ProcessMemory::statusMegabytes ("VmRSS:");
    const double processStart = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double mainStart = BenchClocks::threadSeconds();
    const Clock::time_point start = Clock::now();
    Clock::time_point returned = start;
    double mainCpu = 0.0, loadCpu = 0.0, loadMegabytes = 0.0;
};

/** Args: voices, 0 cold or 1 warm. The host loads the stored scene into a new instance (its read
    cache already committed) and nothing plays: loadCpuS is every thread's CPU from the call until
    every preload is in memory, mainCpuS the calling thread's within the call, loadMs the call's
    wall time and readyMs the time until the preloads are in; plainCpuS is a plain decode of the
    same blocks in the same run (loadRatio = loadCpuS / plainCpuS) and loadMB the resident memory
    that the load added. */
void loadSceneState (benchmark::State& state)
{
    runOnFreshScenes (state, QFGlobalSettings::defaultReadCacheThreads,
                      [&state] (const FreshScene& fresh)
                      {
                          LoadCost cost;
                          fresh.scene.loadState (fresh.chunk);
                          cost.callsReturned();
                          if (! fresh.scene.waitForPreloads())
                          {
                              state.SkipWithError ("the preloads never came");
                              return false;
                          }
                          const auto ready = Clock::now();
                          cost.loadIsOver (BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID));

                          const auto blocks = preloadedBlocksByFile (fresh.scene.pool(), fresh.files);
                          setSystemCache (fresh.files, fresh.warm);
                          cost.report (state, plainPreloadReadSeconds (blocks));
                          state.SetIterationTime (std::chrono::duration<double> (ready - cost.start).count());
                          state.counters["readyMs"] =
                              std::chrono::duration<double, std::milli> (ready - cost.start).count();
                          return true;
                      });
}
BENCHMARK (loadSceneState)
    ->ArgNames ({ "voices", "warm" })
    ->ArgsProduct ({ { 128, 256 }, { 0, 1 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

/** The process's CPU seconds once it has gone quiet: no more than a little CPU over a short
    window (the instance's background work has ended). */
double cpuSecondsWhenQuiet()
{
    constexpr auto window = std::chrono::milliseconds (50);
    constexpr double quietSeconds = 0.002;
    const auto deadline = Clock::now() + std::chrono::seconds (60);
    auto before = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    while (Clock::now() < deadline)
    {
        std::this_thread::sleep_for (window);
        const auto now = BenchClocks::cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        if (now - before < quietSeconds)
            return before;
        before = now;
    }
    return before;
}

/** The stored scene as the framework's VST3 host stores the plug-in's state. */
juce::MemoryBlock vst3HostChunk (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

std::unique_ptr<juce::AudioPluginInstance> createVst3Instance (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, PLINKMOOR_VST3_PATH);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*types[0], outputRate, blockSize, error);
}

/** Args: voices, 0 cold or 1 warm, 1 when the host prepares the instance before the state or 0
    after it, 1 when the sounds go through the pitch shifter (as new sounds do) or 0 when they
    resample. loadSceneState through the built Plinkmoor.vst3 in the framework's VST3 host, as a
    host restores a project: loadCpuS is every thread's CPU from the host's call until the process
    is quiet again (prepareToPlay included when it comes after the state), mainCpuS the host
    thread's within the calls, loadMs their wall time; plainCpuS and loadRatio as in
    loadSceneState, loadMB the resident memory the load added. */
void loadSceneStateThroughVst3 (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const bool warm = state.range (1) != 0;
    const bool preparedFirst = state.range (2) != 0;
    const auto repitchMode = state.range (3) != 0 ? QFRepitchMode::repitch : QFRepitchMode::legacy;
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto files = sceneFiles();
    const auto componentState = storedScene (files, voices, repitchMode);
    const auto chunk = vst3HostChunk (componentState);
    std::map<juce::String, std::vector<juce::int64>> blocks;
    {
        Scene scene (voices);
        scene.loadState (componentState);
        blocks = preloadedBlocksByFile (scene.pool(), files);
    }
    juce::VST3PluginFormat format;

    for (auto _ : state)
    {
        auto instance = createVst3Instance (format);
        if (instance == nullptr)
        {
            state.SkipWithError ("the VST3 did not load");
            return;
        }
        if (preparedFirst)
            instance->prepareToPlay (outputRate, blockSize);
        cpuSecondsWhenQuiet();
        setSystemCache (files, warm);
        LoadCost cost;
        instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
        if (! preparedFirst)
            instance->prepareToPlay (outputRate, blockSize);
        cost.callsReturned();
        cost.loadIsOver (cpuSecondsWhenQuiet());

        setSystemCache (files, warm);
        cost.report (state, plainPreloadReadSeconds (blocks));
        instance->releaseResources();
        instance.reset();
        state.SetIterationTime (std::chrono::duration<double> (cost.returned - cost.start).count());
    }
}
BENCHMARK (loadSceneStateThroughVst3)
    ->ArgNames ({ "voices", "warm", "preparedFirst", "repitch" })
    ->ArgsProduct ({ { 128 }, { 0, 1 }, { 0, 1 }, { 0, 1 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

/** Args: voices, 0 cold or 1 warm, read-cache threads. The host loads the stored scene into a new
    instance and plays every note at time 0 in the first block after the call returns, paced to
    real time: the figures of streamScene, without the idle run (nothing else comes first). */
void streamSceneAfterStateLoad (benchmark::State& state)
{
    runOnFreshScenes (state, (int) state.range (2),
                      [&state] (const FreshScene& fresh)
                      {
                          auto& scene = fresh.scene;
                          const auto start = Clock::now();
                          scene.loadState (fresh.chunk);
                          const auto loaded = Clock::now();
                          const DevicePriority priority;
                          const auto missesBefore = scene.pool().getMissCounts();
                          const auto held = scene.play (heldSeconds, true);
                          const auto misses = scene.pool().getMissCounts();
                          scene.stopNotes();
                          if (scene.soundingAtStart != fresh.voices)
                          {
                              state.SkipWithError ("not every note found a voice");
                              return false;
                          }

                          const auto audioSeconds = held.blocks * blockSize / outputRate;
                          state.SetIterationTime (audioSeconds);
                          state.counters["loadMs"] = std::chrono::duration<double, std::milli> (loaded - start).count();
                          state.counters["audioLoad"] = held.audioCpu / audioSeconds;
                          reportBlocks (state, held, missesBefore, misses, priority.isGranted());
                          return true;
                      });
}
BENCHMARK (streamSceneAfterStateLoad)
    ->ArgNames ({ "voices", "warm", "threads" })
    ->ArgsProduct ({ { 128, 256 }, { 0, 1 }, { QFGlobalSettings::defaultReadCacheThreads } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);

double halfASecondAheadInBursts (int block)
{
    return std::max (0.0, devicePace (block - block % 3) - 0.5);
}

double asFastAsItRenders (int)
{
    return 0.0;
}

/** While it lives, one thread per core spins at normal priority: a machine so busy that the audio
    thread is often called late. */
class BusyMachine
{
public:
    BusyMachine()
    {
        for (unsigned i = 0; i < std::max (1u, std::thread::hardware_concurrency()); ++i)
            spinners.emplace_back (
                [this]
                {
                    while (! stop.load (std::memory_order_relaxed))
                        benchmark::DoNotOptimize (spins++);
                });
    }

    ~BusyMachine()
    {
        stop = true;
        for (auto& spinner : spinners)
            spinner.join();
    }

private:
    std::atomic<bool> stop { false };
    std::atomic<juce::uint64> spins { 0 };
    std::vector<std::thread> spinners;
};

/** Args: voices, how the host calls the blocks: 0 a device's pace (at a real-time priority where
    allowed), 1 half a second ahead of the clock in bursts of three blocks, 2 a device's pace on a
    machine whose every core is busy (normal priority, so its blocks come late), 3 as fast as they
    render with no render mode set (an unannounced bounce). The warm scene with its notes held:
    offlineBlocks counts the blocks the instance took for an unannounced bounce (and rendered as
    offline), offlineFromS is the audio time of the first of them (-1: none); overDeadline and
    longestMs as in streamScene. */
void paceVerdicts (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const auto pace = (int) state.range (1);
    useSceneSettings (QFGlobalSettings::defaultReadCacheThreads);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto files = sceneFiles();
    const BlockSchedule schedules[] = { devicePace, halfASecondAheadInBursts, devicePace, asFastAsItRenders };

    for (auto _ : state)
    {
        setSystemCache (files, true);
        Scene scene (files, voices);
        if (! scene.waitForPreloads())
        {
            state.SkipWithError ("the preloads never came");
            return;
        }
        PacedRun held;
        {
            std::optional<BusyMachine> busy;
            std::optional<DevicePriority> priority;
            if (pace == 2)
                busy.emplace();
            else if (pace < 2)
                priority.emplace();
            held = scene.play (heldSeconds, true, schedules[pace]);
        }
        scene.stopNotes();

        const auto audioSeconds = held.blocks * blockSize / outputRate;
        state.SetIterationTime (audioSeconds);
        state.counters["offlineBlocks"] = held.offlineBlocks;
        state.counters["offlineFromS"] = held.firstOfflineBlock < 0 ? -1.0 : devicePace (held.firstOfflineBlock);
        state.counters["overDeadline"] = held.overDeadline;
        state.counters["longestMs"] = held.longestBlock * 1.0e3;
    }
}
BENCHMARK (paceVerdicts)
    ->ArgNames ({ "voices", "pace" })
    ->ArgsProduct ({ { 64 }, { 0, 1, 2, 3 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
} // namespace
