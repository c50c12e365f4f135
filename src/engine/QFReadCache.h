#pragma once

#include "core/qfl/BoundedQueue.h"
#include "engine/QFBlockSlab.h"
#include "engine/QFSampleBlocks.h"

#include <array>
#include <atomic>
#include <memory>

class QFPreloadCache;
class QFSoundFile;
struct QFSoundFileUser;

/** Holds the blocks that playing voices are about to need beyond the preloaded ones. Voices ask
    for runs of consecutive blocks ahead of their read heads; worker threads read each run through
    their own reader of the file in one pass, in file order, into slots of a preallocated slab, and
    publish the slots in the file's block table, where the audio thread copies from them. The slab
    grows as blocks come, up to the readCacheSize setting, so a cache that nothing reads through
    costs next to no memory, and making one costs no more than starting its workers.

    The audio thread never waits here: a request goes into a lock-free queue (a full queue refuses
    it), a copy pins slots instead of taking a lock, and nothing on the streaming path allocates.
    Each file's requests go to one queue and so to one worker, whose reader then moves on through
    the file instead of seeking. */
class QFReadCache
{
public:
    static constexpr const char* workerThreadName = "Read cache thread";
    /** One request names at most this many blocks, so the read-ahead never exceeds it. */
    static constexpr int maxRequestBlocks = 32;
    /** A stereo block of 512 float samples takes 4 kB. */
    static constexpr int blocksPerMegabyte = 256;
    /** One reader per worker and file. */
    static constexpr int maxWorkers = 4;
    /** Room in each of the maxWorkers request queues. */
    static constexpr size_t queueCapacity = 1024;
    /** A voice's read-ahead run is never shorter than this, so that a worker reads in long passes. */
    static constexpr int minRunBlocks = 8;

    /** A run of consecutive blocks of a file, read in ascending order. */
    struct ReadRequest
    {
        std::shared_ptr<QFSoundFile> file;
        juce::int64 firstBlock = 0;
        int numBlocks = 0;
    };

    /** Starts the readCacheThreads workers. Preloaded blocks are found in each file's block table,
        so the preload cache itself is not consulted. */
    explicit QFReadCache (QFPreloadCache& preloadCache);
    /** Stops every worker before it frees the structures they use. */
    ~QFReadCache();

    /** The blocks read ahead per request: min(preloadCacheBuffers, 8 + 8 × ((3 × readCacheSize
        - 96) / 4064)), from the usable settings and within one request's room. */
    static int getReadAheadBlockCount();
    /** The most blocks kept: readCacheSize (MB) × 256, from the usable setting. */
    static int getCapacitySetting();

    /** Any thread: queues the read-ahead from the block holding position (the position just past
        the samples read, in file order), forwards or backwards, within the file. */
    void requestBlocks (const std::shared_ptr<QFSoundFile>& file, juce::int64 position, bool forward);
    /** Any thread, lock-free: queues the blocks [firstBlock, firstBlock + numBlocks) (limited to the
        file) to be read in one pass, unless every one is held already. False when the queue is full. */
    bool requestRun (const std::shared_ptr<QFSoundFile>& file, juce::int64 firstBlock, int numBlocks);
    /** While one lives, a request's worker is woken when it ends instead of at once. The voices of
        a block ask for many runs, and each wake-up of a sleeping worker is a system call on the
        audio thread: a block then costs at most one per worker, rather than one for every run that
        finds its worker asleep. */
    class DeferredWakes
    {
    public:
        explicit DeferredWakes (QFReadCache& cache) noexcept;
        ~DeferredWakes();

    private:
        QFReadCache& cache;
        JUCE_DECLARE_NON_COPYABLE (DeferredWakes)
    };
    /** Any thread: wakes at once the workers whose requests wait for a DeferredWakes to end, for a
        caller that is about to wait for what it asked for. */
    void wakeDeferredWorkers() noexcept;
    /** How many times a request, or the end of a DeferredWakes, woke a worker (diagnostics). */
    juce::uint64 getNumWakeUps() const noexcept { return wakeUps.load (std::memory_order_relaxed); }

    /** The length of the runs in which voices read ahead: the read-ahead, at least minRunBlocks. */
    int getRunBlocks() const noexcept;

    /** Audio thread: copies the cached samples from position on into dest from index destStart, up
        to the first block that is not cached; returns how many it copied. */
    int copyCachedBlocks (QFSoundFileUser& user, juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                          juce::int64 position) const;

    /** When the file's last user goes, on the thread that gives it back, under the pool's
        registry lock: its blocks leave the cache and its queued runs are dropped unread. */
    void removeFile (QFSoundFile& file);

    /** Message thread: brings the workers to the readCacheThreads setting (1..4). */
    void updateThreadCount();
    /** Message thread: re-reads readCacheSize; a smaller cache drops its blocks beyond the new size. */
    void updateCapacity();
    /** Message thread: re-reads the read-ahead from preloadCacheBuffers and readCacheSize. */
    void updateReadAhead();

    int getNumWorkers() const noexcept { return numWorkers.load(); }
    int getCapacity() const noexcept { return slab.getCapacity(); }
    int getReadAhead() const noexcept { return readAheadBlockCount; }
    size_t getNumCachedBlocks() const noexcept { return slab.getNumHeld(); }
    /** Whether the workers have committed the memory the cache has grown to and the segment ahead
        of its newest block (they do while idle). */
    bool isMemoryCommitted() const noexcept { return slab.isMemoryCommitted(); }
    /** The blocks the cache has memory for so far: it grows up to its capacity as blocks come. */
    int getNumSlotsMade() const noexcept { return slab.getNumSlotsMade(); }
    /** The thread of worker i while it runs (null otherwise), for measurements of its CPU time. */
    juce::Thread::ThreadID getWorkerThreadId (int workerIndex) const noexcept;
    /** Blocks the workers have read from files since the cache was made. */
    juce::uint64 getNumBlocksRead() const noexcept { return blocksRead.load (std::memory_order_relaxed); }

private:
    /** A worker: it reads only through reader workerIndex of each file, so at most four exist. It
        serves the queues whose index modulo the worker count is its own. */
    class Worker : public juce::Thread
    {
    public:
        Worker (QFReadCache& owner, int workerIndex);
        void run() override;
        /** Any thread, lock-free: the worker looks at its queues again soon. */
        void wake() noexcept;
        /** Message thread: tells the worker to end and waits for it. */
        void stop();

        const int workerIndex;

    private:
        QFReadCache& owner;
        std::atomic<juce::uint32> wakeCount { 0 };
        std::atomic<bool> wakePending { false };
    };

    static size_t queueOf (const QFSoundFile& file) noexcept;
    void wakeWorkerOf (size_t queue) noexcept;
    void wakeWorkerNow (size_t queue) noexcept;
    void wakeAllWorkers() noexcept;
    /** Serves the worker's queues until they are empty; false when there was nothing. */
    bool serveQueuesOf (const Worker& worker);
    void serve (const ReadRequest& request, int workerIndex);

    std::array<std::unique_ptr<qfl::BoundedQueue<ReadRequest>>, maxWorkers> queues;
    QFBlockSlab slab;
    std::atomic<int> readAheadBlockCount;
    std::atomic<juce::uint64> blocksRead { 0 };
    std::atomic<int> numWorkers { 0 };
    std::atomic<int> wakeDeferrals { 0 };
    /** Per queue: a request was queued while wakes were deferred. */
    std::array<std::atomic<bool>, maxWorkers> wakeOwed {};
    std::atomic<juce::uint64> wakeUps { 0 };

    // Last, so that even an early unwinding stops the workers before the rest goes.
    std::array<std::unique_ptr<Worker>, maxWorkers> workers;

    JUCE_DECLARE_NON_COPYABLE (QFReadCache)
};
