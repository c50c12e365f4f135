#pragma once

#include "core/QFLargePageObject.h"

#include <juce_core/juce_core.h>

#include <memory>

class QFSoundFile;
class QFSoundFilePool;
struct QFSoundFileUser;

/** What a sample entry holds for its open file in the sound-file pool; given back with
    QFSoundFilePool::release. Its user record belongs to the pool and lives until then. */
class QFSoundFileHandle : public QFLargePageObject
{
public:
    QFSoundFileHandle (QFSoundFilePool& pool, QFSoundFileUser& user, juce::int64 containerKey, juce::int64 pathKey,
                       int layerIndex);

    /** Any thread: the region and loop, in samples, whose end blocks this user wants preloaded.
        It queues nothing; the pool's requestPreload does. */
    void setPreloadRanges (int regionStart, int regionEnd, int loopStart, int loopEnd);

    const std::shared_ptr<QFSoundFile>& getFile() const noexcept;
    QFSoundFileUser& getUser() const noexcept { return *user; }
    QFSoundFilePool& getPool() const noexcept { return *pool; }
    juce::int64 getContainerKey() const noexcept { return containerKey; }
    juce::int64 getPathKey() const noexcept { return pathKey; }
    int getLayerIndex() const noexcept { return layerIndex; }

    /** The recording's length in samples, its sample rate and channel count. The voices ask for
        the first two at every read, so they are kept here rather than behind the file's reader. */
    juce::int64 getLengthInSamples() const noexcept { return lengthInSamples; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept;

private:
    friend class QFSoundFilePool; // finds its user record by address, even a stale one

    QFSoundFilePool* pool;
    QFSoundFileUser* user;
    juce::int64 containerKey;
    juce::int64 pathKey;
    int layerIndex;
    juce::int64 lengthInSamples;
    double sampleRate;

    JUCE_DECLARE_NON_COPYABLE (QFSoundFileHandle)
};
