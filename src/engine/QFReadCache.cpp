#include "engine/QFReadCache.h"

#include "core/QFGlobalSettings.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileUser.h"

#include <algorithm>
#include <chrono>

namespace
{
// The read-ahead grows by one step for every span of the cache size.
constexpr int readAheadStep = 8;
constexpr int readAheadSizeOffset = 96;
constexpr int readAheadSizeSpan = 4064;
} // namespace

//==================================================================================================
size_t QFReadCache::BlockStore::getNumBlocks() const noexcept
{
    size_t count = 0;
    for (const auto& [pathKey, blocks] : cachedBlocks)
        count += blocks.size();
    return count;
}

bool QFReadCache::BlockStore::contains (juce::int64 pathKey, juce::int64 block) const
{
    const auto file = cachedBlocks.find (pathKey);
    return file != cachedBlocks.end() && file->second.find (block) != file->second.end();
}

void QFReadCache::BlockStore::insert (juce::int64 pathKey, juce::int64 block, juce::AudioBuffer<float>&& buffer,
                                      std::vector<juce::AudioBuffer<float>>& freed)
{
    insertionOrder.push_front ({ block, pathKey });
    auto& blocks = cachedBlocks[pathKey];
    if (blocks.find (block) != blocks.end())
        freed.push_back (std::move (buffer));
    else
        blocks.emplace (block, std::move (buffer));
}

void QFReadCache::BlockStore::evictBeyondCapacity (std::vector<juce::AudioBuffer<float>>& freed)
{
    while (insertionOrder.size() > (size_t) std::max (0, capacity))
    {
        const auto oldest = insertionOrder.back();
        insertionOrder.pop_back();

        const auto file = cachedBlocks.find (oldest.pathKey);
        if (file == cachedBlocks.end())
            continue;
        const auto held = file->second.find (oldest.block);
        if (held == file->second.end())
            continue;

        freed.push_back (std::move (held->second));
        file->second.erase (held);
        if (file->second.empty())
            cachedBlocks.erase (file);
    }
}

int QFReadCache::BlockStore::copy (juce::int64 pathKey, juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                                   juce::int64 position) const
{
    const auto file = cachedBlocks.find (pathKey);
    if (file == cachedBlocks.end())
        return 0;
    return QFSampleBlocks::copyConsecutive (file->second, dest, destStart, numSamples, position);
}

QFReadCache::BlockStore::FileMap::node_type QFReadCache::BlockStore::removeFile (juce::int64 pathKey)
{
    return cachedBlocks.extract (pathKey);
}

//==================================================================================================
QFReadCache::Thread::Thread (QFReadCache& cache, int index)
    : juce::Thread (workerThreadName), workerIndex (index), owner (cache)
{
}

void QFReadCache::Thread::run()
{
    std::vector<ReadRequest> taken;
    taken.reserve (maxQueuedRequests / queueShareDivisor + 1); // nothing allocates under the queue lock

    while (owner.takeRequests (*this, taken))
    {
        for (auto& request : taken)
            owner.serve (request, workerIndex);
        taken.clear();
    }
}

//==================================================================================================
QFReadCache::QFReadCache (QFPreloadCache& preload)
    : preloadCache (preload), store (getCapacitySetting()), readAheadBlockCount (getReadAheadBlockCount())
{
    updateThreadCount();
}

QFReadCache::~QFReadCache()
{
    // Every worker ends before the queue and the store it uses go: a worker busy reading is
    // waited for, however long that takes.
    for (auto& worker : workers)
        worker->signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> lock (queueLock);
    }
    queueSignal.notify_all();

    for (auto& worker : workers)
        worker->waitForThreadToExit (-1);
    workers.clear();
}

int QFReadCache::getReadAheadBlockCount()
{
    const auto& settings = QFGlobalSettings::getInstance();
    const auto sizeSteps = (3 * settings.getUsableReadCacheSize() - readAheadSizeOffset) / readAheadSizeSpan;
    const auto count = std::min (settings.getUsablePreloadCacheBuffers(), readAheadStep + readAheadStep * sizeSteps);
    return juce::jlimit (0, maxRequestBlocks, count);
}

int QFReadCache::getCapacitySetting()
{
    return QFGlobalSettings::getInstance().getUsableReadCacheSize() * blocksPerMegabyte;
}

//==================================================================================================
void QFReadCache::requestBlocks (const std::shared_ptr<QFSoundFile>& file, juce::int64 position, bool forward)
{
    if (file == nullptr)
        return;

    ReadRequest request;
    const auto blockCount = QFSampleBlocks::countFor (file->getLengthInSamples());
    const auto first = QFSampleBlocks::blockOf (position);
    const auto count = juce::jlimit (0, maxRequestBlocks, readAheadBlockCount.load());
    for (int i = 0; i < count; ++i)
    {
        const auto block = forward ? first + i : first - i;
        if (block >= 0 && block < blockCount)
            request.blocks.push_back (block);
    }
    if (request.blocks.empty())
        return;

    request.file = file;
    // A voice replaying cached audio would otherwise wake every worker once per block for nothing.
    if (holdsAllBlocks (request))
        return;
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        if (requests.full())
            return; // the reads that miss the cache go to the file
        requests.push_back (std::move (request));
    }
    queueSignal.notify_all();
}

int QFReadCache::copyCachedBlocks (QFSoundFileUser& user, juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                                   juce::int64 position) const
{
    if (user.file == nullptr)
        return 0;

    const std::shared_lock<std::shared_mutex> lock (blocksLock);
    return store.copy (user.file->pathKey, dest, destStart, numSamples, position);
}

QFReadCache::BlockStore::FileMap::node_type QFReadCache::removeFile (const QFSoundFile& file)
{
    const std::unique_lock<std::shared_mutex> lock (blocksLock);
    return store.removeFile (file.pathKey);
}

//==================================================================================================
void QFReadCache::updateThreadCount()
{
    const auto wanted = QFGlobalSettings::getInstance().getUsableReadCacheThreads();

    while ((int) workers.size() < wanted)
    {
        workers.push_back (std::make_unique<Thread> (*this, (int) workers.size()));
        workers.back()->startThread();
    }
    while ((int) workers.size() > wanted)
    {
        stopWorker (*workers.back());
        workers.pop_back();
    }
}

void QFReadCache::stopWorker (Thread& worker)
{
    worker.signalThreadShouldExit();
    {
        // A worker tests the exit flag under this lock before it waits: it cannot miss the wake-up.
        const std::lock_guard<std::mutex> lock (queueLock);
    }
    queueSignal.notify_all();
    worker.waitForThreadToExit (-1);
}

void QFReadCache::updateCapacity()
{
    const std::unique_lock<std::shared_mutex> lock (blocksLock);
    store.setCapacity (getCapacitySetting());
}

void QFReadCache::updateReadAhead()
{
    const std::unique_lock<std::shared_mutex> lock (blocksLock);
    readAheadBlockCount = getReadAheadBlockCount();
}

int QFReadCache::getCapacity() const
{
    const std::shared_lock<std::shared_mutex> lock (blocksLock);
    return store.getCapacity();
}

size_t QFReadCache::getNumCachedBlocks() const
{
    const std::shared_lock<std::shared_mutex> lock (blocksLock);
    return store.getNumBlocks();
}

//==================================================================================================
bool QFReadCache::takeRequests (Thread& worker, std::vector<ReadRequest>& taken)
{
    std::unique_lock<std::mutex> lock (queueLock);
    const auto ready = queueSignal.wait_for (lock, std::chrono::milliseconds (workerWaitMs),
                                             [&] { return worker.threadShouldExit() || ! requests.empty(); });
    if (worker.threadShouldExit())
        return false;
    if (! ready)
        return true;

    const auto share = std::max<size_t> (1, requests.size() / queueShareDivisor);
    for (size_t i = 0; i < share; ++i)
    {
        taken.push_back (std::move (requests.front()));
        requests.pop_front();
    }
    return true;
}

void QFReadCache::serve (ReadRequest& request, int workerIndex)
{
    removeHeldBlocks (request);
    if (request.blocks.empty())
        return;

    auto& file = *request.file;
    std::vector<std::pair<juce::int64, juce::AudioBuffer<float>>> read;
    read.reserve (request.blocks.size());
    for (const auto block : request.blocks)
    {
        read.emplace_back (block, juce::AudioBuffer<float>());
        QFSampleBlocks::read (*file.readers[(size_t) workerIndex], block, read.back().second);
    }

    std::vector<juce::AudioBuffer<float>> freed;
    freed.reserve (2 * read.size());
    {
        const std::unique_lock<std::shared_mutex> lock (blocksLock);
        for (auto& [block, buffer] : read)
            store.insert (file.pathKey, block, std::move (buffer), freed);
        store.evictBeyondCapacity (freed);
    }
    // freed and what is left of read go here, outside the lock.
}

bool QFReadCache::holdsAllBlocks (const ReadRequest& request) const
{
    const auto pathKey = request.file->pathKey;
    const std::shared_lock<std::shared_mutex> lock (blocksLock);
    return std::all_of (request.blocks.begin(), request.blocks.end(),
                        [&] (auto block) { return store.contains (pathKey, block); });
}

void QFReadCache::removeHeldBlocks (ReadRequest& request) const
{
    auto& blocks = request.blocks;
    const auto pathKey = request.file->pathKey;
    {
        const std::shared_lock<std::shared_mutex> lock (blocksLock);
        blocks.erase (std::remove_if (blocks.begin(), blocks.end(),
                                      [&] (auto block) { return store.contains (pathKey, block); }),
                      blocks.end());
    }
    // The preload lock is taken only now, with no cache lock held.
    blocks.erase (std::remove_if (blocks.begin(), blocks.end(),
                                  [&] (auto block) { return preloadCache.isPreloaded (*request.file, block); }),
                  blocks.end());
}
