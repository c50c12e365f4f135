#include "core/QFGlobalSettings.h"
#include "core/QFLargePageArena.h"
#include "engine/QFReadCache.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "platform/QFShifterKitPool.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include "support/BenchRecordings.h"
#include "support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

/* The resident memory of an instance with one group of six recordings (24-bit stereo, 20 s) loaded
   into each of the four layers, once the preloads are read and the read cache's workers are idle.
   Counters in MB: startMB (the process before the instance), instanceMB (the instance prepared,
   nothing loaded, net of startMB), loadedMB (the group loaded, net of startMB), hugeMB (of the
   loaded figure, memory on transparent large pages), readCacheMB (the read cache's capacity
   setting), arenaMB (the voices' arena in use), shifters and fastShifters (the fine and the fast
   shifter instances built). Args: readCacheSize (MB), preloadCacheBuffers. */

namespace
{
constexpr double outputRate = 48000.0;
constexpr int blockSize = 512;
constexpr int groupSounds = 6;
constexpr double fileSeconds = 20.0;

/** The sum of one field of every mapping in /proc/self/smaps ("AnonHugePages:"), in MB. */
double smapsMegabytes (const std::string& field)
{
    std::ifstream smaps ("/proc/self/smaps");
    std::string line;
    double kilobytes = 0.0;
    while (std::getline (smaps, line))
        if (line.rfind (field, 0) == 0)
            kilobytes += std::stod (line.substr (field.size()));
    return kilobytes / 1024.0;
}

void loadGroup (QFProcessor& processor, const std::vector<juce::File>& files)
{
    auto& state = processor.getManager().getModel().getLiveState();
    for (int layer = 0; layer < QFState::numLayers; ++layer)
        for (int i = 0; i < groupSounds; ++i)
        {
            QFSoundDescription description;
            description.files.push_back ({ qfl::File (files[(size_t) i].getFullPathName()), 120 });
            description.keyRange = { 36 + 8 * i, 44 + 8 * i };
            description.lowKey = 36 + 8 * i;
            description.rootNote = 40 + 8 * i;
            state.getLayer (layer).addSound (description, 0, 0, false);
        }
}

/** Waits until the read cache's workers are idle, the shifter pool has built what the voices may
    need, and the preloads had time to land. */
void settle (QFProcessor& processor)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    const auto settled = [&processor] {
        return processor.getManager().getReadCache().isMemoryCommitted() && QFShifterKitPool::getInstance().isSettled();
    };
    while (! settled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
}

void loadedGroupMemory (benchmark::State& state)
{
    auto& settings = QFGlobalSettings::getInstance();
    settings.readCacheSize = (int) state.range (0);
    settings.preloadCacheBuffers = (int) state.range (1);

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& files = BenchRecordings::get (BenchRecordings::Format::wav, groupSounds, fileSeconds);

    for (auto _ : state)
    {
        const auto start = ProcessMemory::statusMegabytes ("VmRSS:");
        const auto hugeAtStart = smapsMegabytes ("AnonHugePages:");
        auto processor = std::make_unique<QFProcessor>();
        processor->prepareToPlay (outputRate, blockSize);
        settle (*processor);
        const auto instance = ProcessMemory::statusMegabytes ("VmRSS:") - start;

        loadGroup (*processor, files);
        settle (*processor);
        state.counters["startMB"] = start;
        state.counters["instanceMB"] = instance;
        state.counters["loadedMB"] = ProcessMemory::statusMegabytes ("VmRSS:") - start;
        state.counters["hugeMB"] = smapsMegabytes ("AnonHugePages:") - hugeAtStart;
        state.counters["readCacheMB"] =
            (double) processor->getManager().getReadCache().getCapacity() / QFReadCache::blocksPerMegabyte;
        state.counters["arenaMB"] = (double) QFLargePageArena::getBytesInUse() / (1 << 20);
        state.counters["shifters"] = QFShifterKitPool::getInstance().getNumBuilt (ztxQualityFine);
        state.counters["fastShifters"] = QFShifterKitPool::getInstance().getNumBuilt (ztxQualityFast);
        processor.reset();
    }
}
BENCHMARK (loadedGroupMemory)
    ->ArgNames ({ "readCacheMB", "preloadBuffers" })
    ->Args ({ QFGlobalSettings::defaultReadCacheSize, QFGlobalSettings::defaultPreloadCacheBuffers })
    ->Args ({ QFGlobalSettings::minReadCacheSize, QFGlobalSettings::defaultPreloadCacheBuffers })
    ->Args ({ QFGlobalSettings::defaultReadCacheSize, QFGlobalSettings::maxPreloadCacheBuffers })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace
