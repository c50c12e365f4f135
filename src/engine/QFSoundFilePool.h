#pragma once

#include "core/qfl/File.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

class QFPreloadCache;
class QFReadCache;
class QFSoundFile;
class QFSoundFileHandle;
class QFSoundResource;
class QFStreamCursor;
struct QFSoundFileUser;

/** The instance's registry of open sample files. Every sample entry holds a handle from it; all
    handles on one path share one QFSoundFile, opened through every registered audio format from
    the sample's container (a plain file or a sample archive). The pool merges the preload wishes of
    a file's handles into one preload request, serves the voices' reads from memory (preloaded
    blocks, then cached blocks, then asks for the following blocks), and makes the readers of the
    waveform thumbnails.

    The audio thread never reads a file: a block that neither cache holds when a voice comes to it
    is a miss. In real time it plays as silence (a late block must not make the whole output late);
    when the host renders offline (setWaitsForMissingBlocks) the read waits for a read-cache worker
    to bring it, up to missingBlockWaitMs.

    Which thread may touch what: the registry (the resource and user maps, each user's preload
    wishes and the deferred requests) is guarded by the pool's own registry lock, which every
    operation but read and the thumbnail readers' takes (their slots have locks of their own), so
    any thread may acquire, release and ask for preloads: a host's thread loading a state, the
    message thread deleting the states it replaced or editing a layer, a program change. The
    registry lock comes after every other lock of the instance (the state-load lock, the model's
    set-up lock, a loading state's lock), which its callers may hold; under it the pool opens files
    and takes only the preload cache's queue lock and the read cache's locks, and it waits for no
    other thread. Because a file may be opening under it, no caller holds a lock that the audio
    thread takes (the callback lock, the model's lock, an installed state's lock). read, on the
    audio thread, touches only its user and file and takes no lock. A handle must not be released
    while a voice may still read through its user. */
class QFSoundFilePool
{
public:
    static constexpr int numThumbnailSlots = 4;
    /** The longest an offline read waits for a missing block before it plays silence. */
    static constexpr juce::uint32 missingBlockWaitMs = 2000;

    QFSoundFilePool (juce::AudioFormatManager& formatManager, QFPreloadCache& preloadCache, QFReadCache& readCache);
    ~QFSoundFilePool();

    /** A handle on the sample, or null when the sample cannot be opened. Any thread. */
    std::unique_ptr<QFSoundFileHandle> acquire (const qfl::File& location, int layerIndex);
    /** Takes a handle back. The last handle of a path drops the file's queued preload and its
        read-cache blocks; the others' merged preload list is queued again. */
    void release (std::unique_ptr<QFSoundFileHandle> handle);

    /** Queues the merged preload list of every user of the path: each block once, in the order in
        which the users first name it. */
    void requestPreload (std::shared_ptr<QFSoundFile> file, juce::int64 pathKey);

    /** The blocks a handle's user wants preloaded from now on (a merge for another user of the file
        reads them). Queues nothing. */
    void setPreloadBlocks (const QFSoundFileHandle& handle, std::vector<juce::int64> blocks);

    /** While one exists, requestPreload (and a release that requests for the remaining users)
        only notes the path; when the last one goes, each noted path that still has users is
        queued once, in the order of its first note. What the preload cache ends up with is the
        same, but a file shared by thousands of sounds that are built or given back together is
        merged once instead of once per sound, which would cost time growing with the square of
        their number. Each thread's scopes defer that thread's requests only: a load on a host's
        thread has its preloads queued (and waits for them) when its own scopes end, while the
        message thread may still be giving back a replaced state's sounds in a scope of its own. */
    class DeferredRequests
    {
    public:
        explicit DeferredRequests (QFSoundFilePool& pool);
        ~DeferredRequests();

    private:
        QFSoundFilePool& pool;

        JUCE_DECLARE_NON_COPYABLE (DeferredRequests)
    };
    /** Queues the merged list of every open path again (after the preload setting changed). */
    void refreshAllPreloads();

    /** Audio thread: fills samples [0, numSamples) of every channel of buffer with the file's
        samples from position on, forwards, or backwards from the file's end (sample k of a
        backward read at p is file sample length - 1 - p - k). A read not wholly inside the file
        gives silence. Blocks come from the file's block table without a lock; what neither cache
        holds is a miss. Allocates nothing and reads no file. Asks for read-ahead once per block of
        the position. */
    void read (QFSoundFileUser& user, juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position,
               bool forward);

    /** The same read for a voice's read head, whose cursor asks for the runs of blocks ahead of
        it (ascending: the head moves up the file). */
    void read (QFStreamCursor& cursor, QFSoundFileUser& user, juce::AudioBuffer<float>& buffer, int numSamples,
               juce::int64 position, bool forward, bool ascending);

    /** Audio thread, once per block: whether a miss waits for its block (offline rendering) or
        plays as silence (real time, the default of a processor). */
    void setWaitsForMissingBlocks (bool shouldWait) noexcept;
    /** True while the host renders offline (as set with setWaitsForMissingBlocks): the audio
        thread may then wait for work done on other threads. */
    bool rendersOffline() const noexcept { return waitsForMissingBlocks.load (std::memory_order_relaxed); }

    /** How often a read found neither cache holding a block it needed. */
    struct MissCounts
    {
        /** Within a note's first block of samples: a cold start (the preload had not yet come). */
        juce::uint64 atNoteStart = 0;
        /** Later: the read-ahead came too late. Zero in steady state. */
        juce::uint64 afterNoteStart = 0;
    };
    MissCounts getMissCounts() const noexcept;

    /** A reader for a waveform thumbnail, owned by the caller; null when no format reads the
        sample. The thumbnails of one layer take turns on one open stream. */
    juce::AudioFormatReader* createThumbnailReader (const qfl::File& location, int layerIndex);

    /** The number of handles given out and not yet released. */
    int getNumHandles() const;
    /** The number of containers with an open resource. */
    int getNumResources() const;

    static juce::int64 getPathKey (const qfl::File& location);

private:
    /** The stream one layer's thumbnail readers share. The lock keeps the thumbnails of two states
        (one fading out) that read one layer's slot from their own threads from colliding. */
    struct ThumbnailSlot
    {
        std::mutex lock;
        juce::int64 pathKey = 0;
        std::unique_ptr<juce::InputStream> stream;
    };
    class ThumbnailStreamWrapper;

    // With the registry lock held.
    std::shared_ptr<QFSoundFile> openSoundFile (const qfl::File& location, juce::int64 pathKey,
                                                juce::int64 containerKey);
    void queuePreload (std::shared_ptr<QFSoundFile> file, juce::int64 pathKey);
    std::vector<juce::int64> mergePreloadBlocks (juce::int64 pathKey) const;
    void requestDeferredPreloads (const std::vector<juce::int64>& paths);
    void forgetFile (QFSoundFile& file);
    void releaseUnusedResource (juce::int64 containerKey);

    /** Where a read's samples came from. */
    enum class Source
    {
        outsideFile,
        memory,
        missing
    };

    /** Fills the buffer as read does, from file position start on (in file order). */
    Source readSamples (QFSoundFileUser& user, juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 start,
                        bool forward);
    /** Asks the read cache for the blocks from start + got on and copies them as they come, until
        numSamples are in or missingBlockWaitMs has passed; returns how many are in. */
    int waitForBlocks (const std::shared_ptr<QFSoundFile>& file, juce::AudioBuffer<float>& buffer, int got,
                       int numSamples, juce::int64 start);

    juce::AudioFormatManager& formatManager;
    QFPreloadCache& preloadCache;
    QFReadCache& readCache;
    /** Guards the resources, the users and the deferred requests (the thumbnail slots have locks
        of their own). */
    mutable std::mutex registryLock;
    // Destroyed in reverse: the thumbnail streams, the users (and their files), the resources.
    std::map<juce::int64, std::shared_ptr<QFSoundResource>> resources;
    std::multimap<juce::int64, std::unique_ptr<QFSoundFileUser>> users;
    std::array<ThumbnailSlot, numThumbnailSlots> thumbnailStreams;
    /** The open scopes of one thread and the paths they noted. */
    struct Deferral
    {
        int scopes = 0;
        std::vector<juce::int64> paths; // in the order of their first request
        std::unordered_set<juce::int64> pathSet;
    };
    /** The threads with open scopes. */
    std::map<std::thread::id, Deferral> deferrals;
    std::atomic<juce::uint64> missesAtNoteStart { 0 };
    std::atomic<juce::uint64> missesAfterNoteStart { 0 };
    std::atomic<bool> waitsForMissingBlocks { true };

    JUCE_DECLARE_NON_COPYABLE (QFSoundFilePool)
};
