#include "core/QFGlobalSettings.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFReadCache.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"
#include "engine/QFSoundFileUser.h"

#include "support/BenchRecordings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double sampleRate = BenchRecordings::sampleRate;
constexpr int blockSize = 512; // what a voice reads per audio block
constexpr int numChannels = BenchRecordings::numChannels;
constexpr int bitsPerSample = BenchRecordings::bitsPerSample;
constexpr int bytesPerFrame = numChannels * bitsPerSample / 8;
constexpr double streamedSeconds = 6.0;
constexpr int maxVoices = 128;
// Big enough to hold every block of the most voices' files.
constexpr int benchReadCacheSize = 512;

/** How long the workers must stay idle to count as finished. */
constexpr int settleMs = 100;

constexpr int numPreloadSounds = 200;
constexpr double preloadSoundSeconds = 2.0;

using Format = BenchRecordings::Format;

/** Drops the files' pages from the system's cache, so that the next read goes to the disk. */
void evictFromSystemCache (const std::vector<juce::File>& files)
{
    for (const auto& file : files)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close (fd);
    }
}

/** Reads the files once, so that the system has them cached. */
void loadIntoSystemCache (const std::vector<juce::File>& files)
{
    juce::HeapBlock<char> chunk (1 << 20);
    for (const auto& file : files)
    {
        juce::FileInputStream in (file);
        while (in.read (chunk, 1 << 20) > 0)
        {
        }
    }
}

/** One instance's streaming objects with the benchmark's cache settings. */
struct Streamer
{
    explicit Streamer (int readCacheThreads)
    {
        auto& settings = QFGlobalSettings::getInstance();
        settings.readCacheSize = benchReadCacheSize;
        settings.readCacheThreads = readCacheThreads;
        formats.registerBasicFormats();
        preloadCache = std::make_unique<QFPreloadCache> ("Preload Cache Reader Thread");
        readCache = std::make_unique<QFReadCache> (*preloadCache);
        pool = std::make_unique<QFSoundFilePool> (formats, *preloadCache, *readCache);
    }

    ~Streamer()
    {
        for (auto& handle : handles)
            pool->release (std::move (handle));
        pool.reset();
        readCache.reset();
        preloadCache.reset();
    }

    void open (const std::vector<juce::File>& files, int count)
    {
        for (int i = 0; i < count; ++i)
            handles.push_back (pool->acquire (qfl::File (files[(size_t) i].getFullPathName()), i % 4));
    }

    juce::AudioFormatManager formats;
    std::unique_ptr<QFPreloadCache> preloadCache;
    std::unique_ptr<QFReadCache> readCache;
    std::unique_ptr<QFSoundFilePool> pool;
    std::vector<std::unique_ptr<QFSoundFileHandle>> handles;
};

/** Every voice reads its file from the start, one block after the other, as the audio thread does
    block by block; returns the seconds this took. */
double streamOnePass (Streamer& streamer, std::vector<juce::AudioBuffer<float>>& buffers)
{
    const auto numBlocks = (int) (streamedSeconds * sampleRate) / blockSize;
    for (auto& handle : streamer.handles)
        handle->getUser().lastReadAheadBlock = QFSoundFileUser::noReadAhead; // a new note

    const auto started = std::chrono::steady_clock::now();
    for (int block = 0; block < numBlocks; ++block)
        for (size_t v = 0; v < streamer.handles.size(); ++v)
            streamer.pool->read (streamer.handles[v]->getUser(), buffers[v], blockSize, (juce::int64) block * blockSize,
                                 true);
    benchmark::DoNotOptimize (buffers.front().getReadPointer (0));
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
}

/** Waits until the read-cache workers have nothing left to do. */
void letWorkersFinish (Streamer& streamer)
{
    size_t previous = 0;
    for (;;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
        const auto now = streamer.readCache->getNumCachedBlocks();
        if (now == previous)
            return;
        previous = now;
    }
}

/** Asks for every block of every file until the read cache holds them all (requests beyond the
    queue's room are dropped, so it asks again for what is missing). */
void fillReadCache (Streamer& streamer)
{
    size_t wanted = 0;
    for (auto& handle : streamer.handles)
        wanted += (size_t) QFSampleBlocks::countFor (handle->getLengthInSamples());

    const auto step = QFSampleBlocks::samplesPerBlock * juce::jmax (1, streamer.readCache->getReadAhead());
    while (streamer.readCache->getNumCachedBlocks() < wanted)
    {
        for (auto& handle : streamer.handles)
            for (juce::int64 position = 0; position < handle->getLengthInSamples(); position += step)
                streamer.readCache->requestBlocks (handle->getFile(), position, true);
        letWorkersFinish (streamer);
    }
}

void reportStreaming (benchmark::State& state, int voices)
{
    const auto audioSeconds = (double) state.iterations() * streamedSeconds;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["MB"] =
        benchmark::Counter (audioSeconds * sampleRate * bytesPerFrame * voices / 1.0e6, benchmark::Counter::kIsRate);
}

enum class Start
{
    cold,   // the files are out of the system's cache and the instance's caches are empty
    warm,   // the system has the files cached (a fresh instance reads them again)
    cached, // the read cache holds every block of the files
};

/** Args: voices, 0 WAV or 1 FLAC, start (0 cold, 1 warm, 2 cached), read-cache threads. The
    voices read on one thread, block by block, as the audio thread does; "realtime" is how many
    times faster than real time they streamed together, "MB" the 24-bit stereo data per second. */
void streamVoices (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const auto format = state.range (1) == 0 ? Format::wav : Format::flac;
    const auto start = (Start) state.range (2);
    const auto& files = BenchRecordings::get (format, maxVoices, streamedSeconds);
    std::vector<juce::AudioBuffer<float>> buffers ((size_t) voices, juce::AudioBuffer<float> (numChannels, blockSize));

    for (auto _ : state)
    {
        if (start == Start::cold)
            evictFromSystemCache (files);
        else
            loadIntoSystemCache (files);
        Streamer streamer ((int) state.range (3));
        streamer.open (files, voices);
        if (start == Start::cached)
            fillReadCache (streamer);
        state.SetIterationTime (streamOnePass (streamer, buffers));
    }
    reportStreaming (state, voices);
}
BENCHMARK (streamVoices)
    ->ArgNames ({ "voices", "flac", "start", "threads" })
    ->ArgsProduct ({ { 16, 64, 128 }, { 0, 1 }, { 0, 1, 2 }, { 1 } })
    ->Args ({ 128, 0, 0, 4 })
    ->Args ({ 128, 1, 0, 4 })
    ->UseManualTime()
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);

/** Opening 200 sounds and preloading the end blocks of their regions (8 blocks at each end, from
    cold files), until the preload thread has installed them all. The time includes the thread's
    100 ms quiet period after the last request. */
void preloadSounds (benchmark::State& state)
{
    const auto& files = BenchRecordings::get (Format::flac, numPreloadSounds, preloadSoundSeconds);
    QFGlobalSettings::getInstance().preloadCacheBuffers = QFGlobalSettings::defaultPreloadCacheBuffers;

    for (auto _ : state)
    {
        evictFromSystemCache (files);
        Streamer streamer (1);
        const auto started = std::chrono::steady_clock::now();

        streamer.open (files, numPreloadSounds);
        std::vector<size_t> expected;
        for (auto& handle : streamer.handles)
        {
            const auto length = (int) handle->getLengthInSamples();
            handle->setPreloadRanges (0, length, 0, length);
            streamer.pool->requestPreload (handle->getFile(), handle->getPathKey());
            const auto& wanted = handle->getUser().preloadBlocks;
            expected.push_back (std::set<juce::int64> (wanted.begin(), wanted.end()).size());
        }

        const auto isComplete = [&]
        {
            for (size_t i = 0; i < streamer.handles.size(); ++i)
            {
                if (streamer.handles[i]->getFile()->preloaded->size() != expected[i])
                    return false;
            }
            return true;
        };
        while (! isComplete())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    }
    state.counters["sounds"] = numPreloadSounds;
}
BENCHMARK (preloadSounds)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
} // namespace
