#pragma once

#include "core/qfl/File.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFReadCache.h"
#include "engine/QFSoundFilePool.h"
#include "support/ScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace testsupport
{
/** Sets the process-wide cache settings for a test and puts the previous values back after it. */
class ScopedCacheSettings
{
public:
    ScopedCacheSettings (int preloadCacheBuffers, int readCacheSize, int readCacheThreads);
    ~ScopedCacheSettings();

private:
    int savedBuffers, savedSize, savedThreads;
};

/** A sample that a test wrote: its location and the audio it holds. */
struct WrittenSample
{
    qfl::File location;
    juce::AudioBuffer<float> audio;
};

/** One instance's streaming objects, built in the instance manager's order, with a folder of
    generated samples. */
struct StreamingRig
{
    StreamingRig();
    ~StreamingRig();

    /** A 16-bit WAV file whose every sample is distinct within 32000 frames (a ramp, channel 1 the
        negated ramp), so that an offset or reversed read shows. */
    WrittenSample writeRamp (const juce::String& name, int numSamples, int numChannels = 2) const;

    /** Writes a sample archive holding the given entries stored (uncompressed). */
    juce::File writeArchive (const juce::String& name, const juce::StringArray& entryNames,
                             const std::vector<juce::File>& entryFiles) const;

    ScratchFolder scratch;
    juce::AudioFormatManager formats;
    std::unique_ptr<QFPreloadCache> preloadCache;
    std::unique_ptr<QFReadCache> readCache;
    std::unique_ptr<QFSoundFilePool> pool;
};

/** The exact value of sample i of channel c of a ramp file. */
float rampSample (int channel, int index);

/** Polls (without pumping messages) until the condition holds; false after the timeout. */
bool waitFor (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

/** Largest difference between samples [0, n) of buffer and the expected audio from start on,
    walking the expected audio backwards when reversed. */
float largestDifference (const juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& expected,
                         int numSamples, int expectedStart, bool reversed = false);
} // namespace testsupport
