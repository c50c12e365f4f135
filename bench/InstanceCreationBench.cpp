#include "support/ProcessMemory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

/* Creating instances the way a host opens a project: the framework's plug-in host (a format
   manager with its VST3 format) creates two instances, one after the other, of the built
   Plinkmoor.vst3 from the build tree, with the benchmarks' empty library. As hosts do, the bundle
   is described beforehand in another process (describing makes an instance, whose memory would
   otherwise be left for the first one to reuse), so the first instance loads the module too.

   moduleMs: loading the bundle's module (the framework's own start, the reference), before any
   instance. firstMs and secondMs: createPluginInstance of the first and the second instance, in
   wall time; firstToModule and secondToFirst are their ratios. hostMB: resident memory with the
   module loaded, before any instance. firstAtOnceMB: what the first instance adds as its creation
   returns; firstIdleMB and secondIdleMB: what each adds once idle (its threads done with what they
   do after creation, given idleSeconds); firstPreparedMB: what preparing the first instance adds
   once idle, as a host prepares every instance before it plays. PLINKMOOR_BENCH_VST3 names
   another bundle to load (a build to compare). */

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

/** The module inside the bundle, where the framework's host finds it. */
juce::String modulePath()
{
    utsname machine {};
    ::uname (&machine);
    const juce::File bundle (bundlePath());
    return bundle.getChildFile ("Contents")
        .getChildFile (juce::String (machine.machine) + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so")
        .getFullPathName();
}

/** The bundle's description as XML, made by a child process; empty when that failed. */
std::string describeInAnotherProcess()
{
    int pipeEnds[2];
    if (::pipe (pipeEnds) != 0)
        return {};
    const auto child = ::fork();
    if (child == 0)
    {
        ::close (pipeEnds[0]);
        std::string xml;
        {
            const juce::ScopedJuceInitialiser_GUI juce;
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, bundlePath());
            if (types.size() == 1)
                xml = types[0]->createXml()->toString().toStdString();
        }
        const auto written = ::write (pipeEnds[1], xml.data(), xml.size());
        ::_exit (written == (ssize_t) xml.size() ? 0 : 1);
    }
    ::close (pipeEnds[1]);
    std::string xml;
    char buffer[4096];
    for (ssize_t got; (got = ::read (pipeEnds[0], buffer, sizeof (buffer))) > 0;)
        xml.append (buffer, (size_t) got);
    ::close (pipeEnds[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? xml : std::string();
}

void instanceCreation (benchmark::State& state)
{
    // Before the framework starts its threads in this process.
    const auto descriptionXml = describeInAnotherProcess();
    const juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());
        juce::PluginDescription description;
        const auto xml = juce::parseXML (descriptionXml);
        if (xml == nullptr || ! description.loadFromXml (*xml))
        {
            state.SkipWithError ("the built VST3 could not be described");
            return;
        }

        // The host's own load of the module then finds it loaded.
        const auto moduleStart = Clock::now();
        juce::DynamicLibrary module;
        if (! module.open (modulePath()))
        {
            state.SkipWithError ("the built VST3's module did not load");
            return;
        }
        const auto moduleMs = millisecondsSince (moduleStart);

        const auto host = idleResidentMegabytes();
        const auto firstStart = Clock::now();
        auto first = createInstance (formats, description);
        const auto firstMs = millisecondsSince (firstStart);
        const auto firstAtOnce = residentMegabytes() - host;
        const auto firstIdle = idleResidentMegabytes() - host;

        const auto secondStart = Clock::now();
        auto second = createInstance (formats, description);
        const auto secondMs = millisecondsSince (secondStart);
        const auto secondIdle = idleResidentMegabytes() - host - firstIdle;

        first->prepareToPlay (sampleRate, blockSize);
        const auto firstPrepared = idleResidentMegabytes() - host - firstIdle - secondIdle;
        first->releaseResources();

        second.reset();
        first.reset();

        state.counters["moduleMs"] = moduleMs;
        state.counters["firstMs"] = firstMs;
        state.counters["secondMs"] = secondMs;
        state.counters["firstToModule"] = firstMs / moduleMs;
        state.counters["secondToFirst"] = secondMs / firstMs;
        state.counters["hostMB"] = host;
        state.counters["firstAtOnceMB"] = firstAtOnce;
        state.counters["firstIdleMB"] = firstIdle;
        state.counters["secondIdleMB"] = secondIdle;
        state.counters["firstPreparedMB"] = firstPrepared;
    }
}
BENCHMARK (instanceCreation)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
