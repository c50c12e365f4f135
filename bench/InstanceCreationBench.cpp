#include "support/ProcessMemory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

/* Creating instances the way a host opens a project: the framework's plug-in host (a format
   manager with its VST3 format) loads the built Plinkmoor.vst3 from the build tree and creates
   two instances one after the other, with the benchmarks' empty library. Each case runs in a
   process of its own to give the cold figures (the first case of a process is the cold one).

   referenceMs: making the framework's host objects and describing the bundle, which loads the
   module (the framework's own start). firstMs and secondMs: createPluginInstance of the first and
   the second instance, in wall time; firstToReference and secondToFirst are their ratios.
   hostMB: resident memory with the module loaded and described, before any instance.
   firstAtOnceMB: what the first instance adds as its creation returns; firstIdleMB and
   secondIdleMB: what each adds once idle (its threads done with what they do after creation,
   given idleSeconds). PLINKMOOR_BENCH_VST3 names another bundle to load (a build to compare). */

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double idleSeconds = 2.0;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

double residentMegabytes()
{
    return ProcessMemory::statusMegabytes ("VmRSS:");
}

/** The resident memory once the instance's threads have had idleSeconds to do their work. */
double idleResidentMegabytes()
{
    std::this_thread::sleep_for (std::chrono::duration<double> (idleSeconds));
    return residentMegabytes();
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::AudioPluginFormatManager& formats,
                                                           const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error (error.toStdString());
    return instance;
}

juce::String bundlePath()
{
    const auto* other = std::getenv ("PLINKMOOR_BENCH_VST3");
    return other != nullptr ? juce::String (other) : juce::String (PLINKMOOR_VST3_PATH);
}

void instanceCreation (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        const auto referenceStart = Clock::now();
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, bundlePath());
        const auto referenceMs = millisecondsSince (referenceStart);
        if (types.size() != 1)
        {
            state.SkipWithError ("the built VST3 was not found");
            return;
        }

        const auto host = idleResidentMegabytes();
        const auto firstStart = Clock::now();
        auto first = createInstance (formats, *types[0]);
        const auto firstMs = millisecondsSince (firstStart);
        const auto firstAtOnce = residentMegabytes() - host;
        const auto firstIdle = idleResidentMegabytes() - host;

        const auto secondStart = Clock::now();
        auto second = createInstance (formats, *types[0]);
        const auto secondMs = millisecondsSince (secondStart);
        const auto secondIdle = idleResidentMegabytes() - host - firstIdle;

        second.reset();
        first.reset();

        state.counters["referenceMs"] = referenceMs;
        state.counters["firstMs"] = firstMs;
        state.counters["secondMs"] = secondMs;
        state.counters["firstToReference"] = firstMs / referenceMs;
        state.counters["secondToFirst"] = secondMs / firstMs;
        state.counters["hostMB"] = host;
        state.counters["firstAtOnceMB"] = firstAtOnce;
        state.counters["firstIdleMB"] = firstIdle;
        state.counters["secondIdleMB"] = secondIdle;
    }
}
BENCHMARK (instanceCreation)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
