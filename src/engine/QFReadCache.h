#pragma once

#include "engine/QFSampleBlocks.h"

#include <boost/circular_buffer.hpp>
#include <boost/container/static_vector.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class QFPreloadCache;
class QFSoundFile;
struct QFSoundFileUser;

/** Holds the blocks that playing voices are about to need beyond the preloaded ones. After each
    read a voice asks for the next blocks in its playing direction; worker threads read them
    through their own reader of the file and keep them in a store bounded by the readCacheSize
    setting, evicting the oldest insertions first. The audio thread only queues requests and copies
    what is there: it never waits for a disk read and allocates nothing.

    Locks: the queue lock, the blocks lock and a file's preloaded-blocks lock are never held
    together, nor while a block is read or a buffer freed. */
class QFReadCache
{
public:
    static constexpr const char* workerThreadName = "Read cache thread";
    /** One request names at most this many blocks, so the read-ahead never exceeds it. */
    static constexpr int maxRequestBlocks = 32;
    /** A stereo block of 512 float samples takes 4 kB. */
    static constexpr int blocksPerMegabyte = 256;
    /** Requests beyond this many waiting are dropped: the voice then reads the file itself. */
    static constexpr size_t maxQueuedRequests = 1024;
    /** Each wake-up a worker takes this fraction of the queue (at least one request). */
    static constexpr size_t queueShareDivisor = 4;
    static constexpr int workerWaitMs = 100;

    /** The cached blocks, by path key and block index, with the order in which they were inserted. */
    class BlockStore
    {
    public:
        using FileMap = std::unordered_map<juce::int64, QFSampleBlocks::Map>;

        explicit BlockStore (int capacity) : capacity (capacity) {}

        void setCapacity (int newCapacity) noexcept { capacity = newCapacity; }
        int getCapacity() const noexcept { return capacity; }
        size_t getNumBlocks() const noexcept;

        bool contains (juce::int64 pathKey, juce::int64 block) const;

        /** Records the block as the newest insertion; a block already held keeps its buffer, and
            the new one goes to freed. */
        void insert (juce::int64 pathKey, juce::int64 block, juce::AudioBuffer<float>&& buffer,
                     std::vector<juce::AudioBuffer<float>>& freed);

        /** Drops the oldest insertions beyond the capacity, moving their buffers into freed. Entries
            whose block is already gone (removed with its file, or inserted twice) drop silently. */
        void evictBeyondCapacity (std::vector<juce::AudioBuffer<float>>& freed);

        int copy (juce::int64 pathKey, juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                  juce::int64 position) const;

        /** Takes all blocks of a file out; their insertion entries stay until they age out. */
        FileMap::node_type removeFile (juce::int64 pathKey);

    private:
        struct BlockId
        {
            juce::int64 block, pathKey;
        };

        FileMap cachedBlocks;
        std::deque<BlockId> insertionOrder; // newest at the front
        int capacity;
    };

    explicit QFReadCache (QFPreloadCache& preloadCache);
    /** Stops every worker before it frees the structures they use. */
    ~QFReadCache();

    /** The blocks read ahead per request: min(preloadCacheBuffers, 8 + 8 × ((3 × readCacheSize
        - 96) / 4064)), from the usable settings and within one request's room. */
    static int getReadAheadBlockCount();
    /** The most blocks kept: readCacheSize (MB) × 256, from the usable setting. */
    static int getCapacitySetting();

    /** Audio thread: queues the read-ahead from the block holding position (the position just past
        the samples read, in file order), forwards or backwards, within the file. */
    void requestBlocks (const std::shared_ptr<QFSoundFile>& file, juce::int64 position, bool forward);

    /** Audio thread: copies the cached samples from position on into dest from index destStart, up
        to the first block that is not cached; returns how many it copied. */
    int copyCachedBlocks (QFSoundFileUser& user, juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                          juce::int64 position) const;

    /** Message thread: takes the file's blocks out of the store; the caller frees them. */
    BlockStore::FileMap::node_type removeFile (const QFSoundFile& file);

    /** Message thread: brings the workers to the readCacheThreads setting (1..4). */
    void updateThreadCount();
    /** Message thread: re-read readCacheSize; a lower capacity takes effect at the next insertion. */
    void updateCapacity();
    /** Message thread: re-read the read-ahead from preloadCacheBuffers and readCacheSize. */
    void updateReadAhead();

    int getNumWorkers() const noexcept { return (int) workers.size(); }
    int getCapacity() const;
    int getReadAhead() const noexcept { return readAheadBlockCount; }
    size_t getNumCachedBlocks() const;

private:
    /** A worker: it reads only through reader workerIndex of each file, so at most four exist. */
    class Thread : public juce::Thread
    {
    public:
        Thread (QFReadCache& owner, int workerIndex);
        void run() override;

        const int workerIndex;

    private:
        QFReadCache& owner;
    };

    struct ReadRequest
    {
        std::shared_ptr<QFSoundFile> file;
        boost::container::static_vector<juce::int64, maxRequestBlocks> blocks;
    };

    /** Waits for requests and moves the worker's share of them into taken; false when the worker
        should end. */
    bool takeRequests (Thread& worker, std::vector<ReadRequest>& taken);
    void serve (ReadRequest& request, int workerIndex);
    void removeHeldBlocks (ReadRequest& request) const;
    /** True when the store already holds every block of the request. */
    bool holdsAllBlocks (const ReadRequest& request) const;
    void stopWorker (Thread& worker);

    QFPreloadCache& preloadCache;

    boost::circular_buffer<ReadRequest> requests { maxQueuedRequests };
    std::mutex queueLock;
    std::condition_variable queueSignal;

    BlockStore store;
    std::atomic<int> readAheadBlockCount;
    mutable std::shared_mutex blocksLock;

    // Last, so that even an early unwinding stops the workers before the rest goes.
    std::vector<std::unique_ptr<Thread>> workers;

    JUCE_DECLARE_NON_COPYABLE (QFReadCache)
};
