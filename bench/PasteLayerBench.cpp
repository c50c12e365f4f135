#include "core/QFGlobalSettings.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/BenchRecordings.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double deadlineSeconds = blockSize / sampleRate;
constexpr int blocksAfterPaste = 8;
constexpr int phases = 5;

using Clock = std::chrono::steady_clock;

/** A host's audio thread: one block per deadline, each under the processor's callback lock as the
    framework's wrappers call it. Keeps the longest time from asking for the lock to the block's end. */
class PacedAudioThread
{
public:
    explicit PacedAudioThread (QFProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~PacedAudioThread()
    {
        running = false;
        thread.join();
    }

    /** The longest block since the last call, in seconds. */
    double takeLongest() { return longestSeconds.exchange (0.0); }
    int getBlocks() const { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        auto next = Clock::now();
        juce::MidiBuffer midi;
        while (running)
        {
            const auto start = Clock::now();
            {
                const juce::ScopedLock callbackLock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
            auto longest = longestSeconds.load();
            while (seconds > longest && ! longestSeconds.compare_exchange_weak (longest, seconds))
            {
            }
            ++blocks;
            next += std::chrono::microseconds ((int) (deadlineSeconds * 1.0e6));
            std::this_thread::sleep_until (next);
        }
    }

    QFProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<double> longestSeconds { 0.0 };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** Fills the first layer with count sounds of distinct recordings, each on its own key. */
void fillLayer (QFLayer& layer, int count)
{
    const auto& files = BenchRecordings::get (BenchRecordings::Format::wav, count, 2.0);
    for (int i = 0; i < count; ++i)
    {
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (files[(size_t) i].getFullPathName()), 120 });
        description.rootNote = 36 + i % 64;
        description.lowKey = description.rootNote;
        description.keyRange = { description.rootNote, description.rootNote + 1 };
        layer.addSound (description, 0, 0, false);
    }
}

/** Arg: the number of sounds in the copied layer. Pastes it over the second layer while an audio
    thread renders; "longestBlockRatio" is the longest block of the run (lock wait included) over
    the block's deadline, "pasteMs" the message thread's time for one paste. */
void pasteLayerWhileRendering (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QFGlobalSettings::getInstance().mpeEnabled = false;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto& manager = processor.getManager();
    fillLayer (manager.getModel().getLiveState().getLayer (0), (int) state.range (0));
    manager.copyLayer (0);

    PacedAudioThread audio (processor);
    const auto longestOfNextBlocks = [&audio]
    {
        audio.takeLongest();
        const auto until = audio.getBlocks() + blocksAfterPaste;
        while (audio.getBlocks() < until)
            std::this_thread::yield();
        return audio.takeLongest();
    };
    double longest = 0.0, pasteSeconds = 0.0, longestQuiet = 0.0;
    int phase = 0;
    for (auto _ : state)
    {
        // The same number of blocks without a paste: what the machine gives any block.
        longestQuiet = std::max (longestQuiet, longestOfNextBlocks());

        // Started at a different point of the audio thread's period each time, so that a block
        // falls inside the paste whatever its length.
        audio.takeLongest();
        std::this_thread::sleep_for (
            std::chrono::microseconds ((int) (deadlineSeconds * 1.0e6 * (double) (phase++ % phases) / phases)));
        const auto start = Clock::now();
        manager.pasteLayer (1);
        pasteSeconds = std::max (pasteSeconds, std::chrono::duration<double> (Clock::now() - start).count());
        const auto until = audio.getBlocks() + blocksAfterPaste;
        while (audio.getBlocks() < until)
            std::this_thread::yield();
        longest = std::max (longest, audio.takeLongest());

        manager.getModel().getLiveState().deleteRetiredLayers(); // deletes the faded layer
        longestOfNextBlocks();                                   // and lets its streams wind down
    }
    state.counters["longestBlockRatio"] = longest / deadlineSeconds;
    state.counters["longestQuietBlockRatio"] = longestQuiet / deadlineSeconds;
    state.counters["pasteMs"] = pasteSeconds * 1000.0;
}
BENCHMARK (pasteLayerWhileRendering)->Arg (16)->Arg (128)->Iterations (20)->Unit (benchmark::kMillisecond);
} // namespace
