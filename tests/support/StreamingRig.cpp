/*
 * Gives streaming tests real files to read and a way to tell exactly which samples came back. The
 * rig joins a preload cache, a read cache and a sound file pool; its writers put ramp WAV files,
 * and archives of such files, into its scratch folder. A test then streams them, polls with
 * waitFor until background work is done, and compares the result with the audio kept in
 * WrittenSample.
 */
#include "support/StreamingRig.h"

#include "core/QFGlobalSettings.h"
#include "core/qfl/ZipWriter.h"
#include "engine/QFGuardedAudioFormat.h"
#include "processor/QFManager.h"
#include "support/ZipTestData.h"

#include <thread>

namespace testsupport
{
namespace
{
constexpr int rampPeriod = 32000;
constexpr float rampScale = 1.0f / 32768.0f; // exact in 16 bits
constexpr double rampRate = 44100.0;
constexpr int rampBits = 16;
} // namespace

ScopedCacheSettings::ScopedCacheSettings (int preloadCacheBuffers, int readCacheSize, int readCacheThreads)
{
    auto& settings = QFGlobalSettings::getInstance();
    // Each exchange stores the new value and hands back the old one in a single step. Nested
    // scopes must end in reverse order, or an outer value is put back too early.
    savedBuffers = settings.preloadCacheBuffers.exchange (preloadCacheBuffers);
    savedSize = settings.readCacheSize.exchange (readCacheSize);
    savedThreads = settings.readCacheThreads.exchange (readCacheThreads);
}

ScopedCacheSettings::~ScopedCacheSettings()
{
    auto& settings = QFGlobalSettings::getInstance();
    settings.preloadCacheBuffers = savedBuffers;
    settings.readCacheSize = savedSize;
    settings.readCacheThreads = savedThreads;
}

float rampSample (int channel, int index)
{
    // Index 0 gives -16000/32768, index 16000 gives 0 and index 31999 gives 15999/32768; index
    // 32000 starts again at -16000/32768. Every value is a whole number of 16-bit steps, so
    // comparisons can be exact.
    const auto value = (float) (index % rampPeriod - rampPeriod / 2) * rampScale;
    return channel == 0 ? value : -value;
}

StreamingRig::StreamingRig()
    : preloadCache (std::make_unique<QFPreloadCache> (QFManager::preloadThreadName)),
      readCache (std::make_unique<QFReadCache> (*preloadCache)),
      pool (std::make_unique<QFSoundFilePool> (formats, *preloadCache, *readCache))
{
    // The pool was constructed with this manager while it was still empty; registering here has
    // the formats in place before a test can open a file.
    QFGuardedAudioFormat::registerBasicFormats (formats);
}

StreamingRig::~StreamingRig()
{
    // Users go before what they use: the pool was built on both caches, and the read cache on the
    // preload cache.
    pool.reset();
    readCache.reset();
    preloadCache.reset();
}

WrittenSample StreamingRig::writeRamp (const juce::String& name, int numSamples, int numChannels) const
{
    WrittenSample sample { qfl::File (scratch.getChildFile (name).getFullPathName()),
                           juce::AudioBuffer<float> (numChannels, numSamples) };
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            sample.audio.setSample (c, i, rampSample (c, i));

    const auto file = sample.location.getFile();
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the WAV header when it is destroyed on return, so
    // the caller gets a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rampRate, (unsigned int) numChannels, rampBits, {}, 0));
    writer->writeFromAudioSampleBuffer (sample.audio, 0, numSamples);
    return sample;
}

juce::File StreamingRig::writeArchive (const juce::String& name, const juce::StringArray& entryNames,
                                       const std::vector<juce::File>& entryFiles) const
{
    qfl::ZipWriter writer;
    // The two lists run in parallel: entryFiles needs at least as many items as entryNames.
    for (int i = 0; i < entryNames.size(); ++i)
    {
        juce::MemoryBlock bytes;
        entryFiles[(size_t) i].loadFileAsData (bytes);
        writer.addEntry (streamOf (bytes), 0, entryNames[i], 0);
    }
    const auto archive = scratch.getChildFile (name);
    archive.getParentDirectory().createDirectory();
    juce::FileOutputStream out (archive);
    writer.writeToStream (out, nullptr, { 0.0, 1.0 });
    return archive;
}

bool waitFor (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

float largestDifference (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& expected,
                         int numSamples, int expectedStart, bool reversed)
{
    float largest = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // A mono expectation serves every channel of the buffer: with one expected channel, min
        // (1, 0) picks channel 0 again.
        const auto source = std::min (c, expected.getNumChannels() - 1);
        for (int i = 0; i < numSamples; ++i)
        {
            // From start 100 with three samples this reads 100, 101, 102, or reversed 100, 99, 98.
            // A reversed start must therefore be at least numSamples - 1.
            const auto at = reversed ? expectedStart - i : expectedStart + i;
            largest = std::max (largest, std::abs (buffer.getSample (c, i) - expected.getSample (source, at)));
        }
    }
    return largest;
}
} // namespace testsupport
