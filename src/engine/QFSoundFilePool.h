#pragma once

#include "core/qfl/File.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce
{
class AudioFormatManager;
class AudioFormatReader;
} // namespace juce
class QFPreloadCache;
class QFReadCache;
class QFSoundFile;
class QFSoundFileHandle;
struct QFSoundFileUser;

/** The instance's shared, reference-counted sample files.

    Least form: opens plain sample files through the instance's format manager, shares one open
    file among the handles on a path, reads straight from the file, and makes thumbnail readers.
    The pool's own issue builds the sound resources (archives), the per-thread readers, preloading
    and the read cache. */
class QFSoundFilePool
{
public:
    QFSoundFilePool (juce::AudioFormatManager& formatManager, QFPreloadCache& preloadCache, QFReadCache& readCache);
    ~QFSoundFilePool();

    /** Message thread: a handle on the sample, or null when no format reads it. */
    std::unique_ptr<QFSoundFileHandle> acquire (const qfl::File& location, int layerIndex);
    /** Message thread: takes a handle back. */
    void release (std::unique_ptr<QFSoundFileHandle> handle);

    /** Queues the preload wishes of every handle on the path. This form queues nothing. */
    void requestPreload (std::shared_ptr<QFSoundFile> file, juce::int64 pathKey);

    /** Audio thread: fills samples [0, numSamples) of every channel of buffer with the file's
        samples from position on, forwards, or backwards from the file's end (sample k of a
        backward read at p is file sample length - 1 - p - k). A read not wholly inside the file
        gives silence. This form reads straight from the file. */
    void read (QFSoundFileUser& user, juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position,
               bool forward);

    /** A reader for a waveform thumbnail, owned by the caller; null when no format reads the file. */
    juce::AudioFormatReader* createThumbnailReader (const qfl::File& location, int layerIndex);

    /** The number of handles given out and not yet released. */
    int getNumHandles() const noexcept { return numHandles; }

    static juce::int64 getPathKey (const qfl::File& location);

private:
    std::shared_ptr<QFSoundFile> openSoundFile (const qfl::File& location, juce::int64 pathKey);

    juce::AudioFormatManager& formatManager;
    QFPreloadCache& preloadCache;
    QFReadCache& readCache;
    std::map<juce::int64, std::weak_ptr<QFSoundFile>> openFiles;
    int numHandles = 0;
};
