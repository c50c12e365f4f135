#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class QFSoundFile;
class QFSoundFilePool;
struct QFSoundFileUser;

/** What a sample entry holds for its open file in the sound-file pool; given back with
    QFSoundFilePool::release.

    Least form: the handle owns its user record (the pool's own issue moves it into the pool) and
    keeps no preload wishes. */
class QFSoundFileHandle
{
public:
    QFSoundFileHandle (QFSoundFilePool& pool, std::shared_ptr<QFSoundFile> file, juce::int64 containerKey,
                       juce::int64 pathKey, int layerIndex);
    ~QFSoundFileHandle();

    /** The sample ranges the sound wants preloaded, all in samples. This form queues nothing. */
    void setPreloadRanges (int regionStart, int regionEnd, int loopStart, int loopEnd);

    const std::shared_ptr<QFSoundFile>& getFile() const noexcept;
    QFSoundFileUser& getUser() const noexcept { return *user; }
    QFSoundFilePool& getPool() const noexcept { return *pool; }
    juce::int64 getContainerKey() const noexcept { return containerKey; }
    juce::int64 getPathKey() const noexcept { return pathKey; }
    int getLayerIndex() const noexcept { return layerIndex; }

    /** The recording's length in samples, its sample rate and channel count (from its reader). */
    juce::int64 getLengthInSamples() const noexcept;
    double getSampleRate() const noexcept;
    int getNumChannels() const noexcept;

private:
    QFSoundFilePool* pool;
    std::unique_ptr<QFSoundFileUser> user;
    juce::int64 containerKey;
    juce::int64 pathKey;
    int layerIndex;
};
