#include "engine/QFReadCache.h"

#include "core/QFGlobalSettings.h"
#include "engine/QFBlockTable.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileUser.h"

#include <algorithm>

namespace
{
// The read-ahead grows by one step for every span of the cache size.
constexpr int readAheadStep = 8;
constexpr int readAheadSizeOffset = 96;
constexpr int readAheadSizeSpan = 4064;
} // namespace

//==================================================================================================
QFReadCache::Worker::Worker (QFReadCache& cache, int index)
    : juce::Thread (workerThreadName), workerIndex (index), owner (cache)
{
}

void QFReadCache::Worker::run()
{
    while (! threadShouldExit())
    {
        // Cleared before looking, so that a request queued from now on wakes the worker again.
        wakePending.exchange (false, std::memory_order_acq_rel);
        if (owner.serveQueuesOf (*this) || owner.slab.commitSomeMemory())
            continue;

        const auto seen = wakeCount.load (std::memory_order_acquire);
        if (wakePending.load (std::memory_order_acquire) || threadShouldExit())
            continue;
        wakeCount.wait (seen, std::memory_order_acquire);
    }
}

void QFReadCache::Worker::wake() noexcept
{
    // One wake-up per sleep: the requests that follow before the worker looks need none.
    if (wakePending.exchange (true, std::memory_order_acq_rel))
        return;
    wakeCount.fetch_add (1, std::memory_order_release);
    wakeCount.notify_one();
}

void QFReadCache::Worker::stop()
{
    signalThreadShouldExit();
    wakeCount.fetch_add (1, std::memory_order_release);
    wakeCount.notify_all();
    // A worker busy reading finishes its run first, however long that takes.
    waitForThreadToExit (-1);
}

//==================================================================================================
QFReadCache::QFReadCache (QFPreloadCache&) : slab (getCapacitySetting()), readAheadBlockCount (getReadAheadBlockCount())
{
    for (auto& queue : queues)
        queue = std::make_unique<qfl::BoundedQueue<ReadRequest>> (queueCapacity);
    for (int i = 0; i < maxWorkers; ++i)
        workers[(size_t) i] = std::make_unique<Worker> (*this, i);
    updateThreadCount();
}

QFReadCache::~QFReadCache()
{
    const auto running = numWorkers.exchange (0);
    for (int i = 0; i < running; ++i)
        workers[(size_t) i]->stop();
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

int QFReadCache::getRunBlocks() const noexcept
{
    return juce::jlimit (minRunBlocks, maxRequestBlocks, readAheadBlockCount.load (std::memory_order_relaxed));
}

//==================================================================================================
size_t QFReadCache::queueOf (const QFSoundFile& file) noexcept
{
    // Scattered, so that files opened in a pattern (every other one a FLAC, say) spread evenly.
    constexpr juce::uint64 goldenRatio = 0x9E3779B97F4A7C15ull;
    return (size_t) (((file.id * goldenRatio) >> 32) % (juce::uint64) maxWorkers);
}

void QFReadCache::requestBlocks (const std::shared_ptr<QFSoundFile>& file, juce::int64 position, bool forward)
{
    const auto count = juce::jlimit (0, maxRequestBlocks, readAheadBlockCount.load (std::memory_order_relaxed));
    const auto block = QFSampleBlocks::blockOf (position);
    requestRun (file, forward ? block : block - count + 1, count);
}

bool QFReadCache::requestRun (const std::shared_ptr<QFSoundFile>& file, juce::int64 firstBlock, int numBlocks)
{
    if (file == nullptr)
        return true;

    const auto& table = *file->blockTable;
    const auto first = std::max<juce::int64> (firstBlock, 0);
    const auto end = std::min (firstBlock + std::min (numBlocks, maxRequestBlocks), table.getNumBlocks());
    if (first >= end || table.listsAll (first, (int) (end - first)))
        return true;

    ReadRequest request { file, first, (int) (end - first) };
    const auto queue = queueOf (*file);
    if (! queues[queue]->push (request))
        return false; // the blocks stay unread: a voice that reaches them misses them
    wakeWorkerOf (queue);
    return true;
}

void QFReadCache::wakeWorkerOf (size_t queue) noexcept
{
    if (wakeDeferrals.load() > 0)
    {
        // Owed first, then looked at again: either this sees the deferral gone, or the deferral's
        // end sees the debt (all sequentially consistent).
        wakeOwed[queue].store (true);
        if (wakeDeferrals.load() > 0 || ! wakeOwed[queue].exchange (false))
            return;
    }
    wakeWorkerNow (queue);
}

void QFReadCache::wakeWorkerNow (size_t queue) noexcept
{
    const auto count = numWorkers.load (std::memory_order_acquire);
    if (count <= 0)
        return;
    wakeUps.fetch_add (1, std::memory_order_relaxed);
    workers[queue % (size_t) count]->wake();
}

void QFReadCache::wakeDeferredWorkers() noexcept
{
    for (size_t queue = 0; queue < wakeOwed.size(); ++queue)
        if (wakeOwed[queue].load() && wakeOwed[queue].exchange (false))
            wakeWorkerNow (queue);
}

QFReadCache::DeferredWakes::DeferredWakes (QFReadCache& owner) noexcept : cache (owner)
{
    cache.wakeDeferrals.fetch_add (1);
}

QFReadCache::DeferredWakes::~DeferredWakes()
{
    // Every end wakes what is owed, so that overlapping deferrals on two threads delay no request
    // for longer than one of them lasts.
    cache.wakeDeferrals.fetch_sub (1);
    cache.wakeDeferredWorkers();
}

void QFReadCache::wakeAllWorkers() noexcept
{
    for (int i = 0; i < numWorkers.load(); ++i)
        workers[(size_t) i]->wake();
}

int QFReadCache::copyCachedBlocks (QFSoundFileUser& user, juce::AudioBuffer<float>& dest, int destStart, int numSamples,
                                   juce::int64 position) const
{
    if (user.file == nullptr)
        return 0;
    return user.file->blockTable->copy (dest, destStart, numSamples, position, QFBlockSlot::Holder::readCache);
}

juce::Thread::ThreadID QFReadCache::getWorkerThreadId (int workerIndex) const noexcept
{
    if (! juce::isPositiveAndBelow (workerIndex, numWorkers.load()))
        return nullptr;
    return workers[(size_t) workerIndex]->getThreadId();
}

void QFReadCache::removeFile (QFSoundFile& file)
{
    file.forget();
    slab.dropBlocksOf (*file.blockTable);
}

//==================================================================================================
void QFReadCache::updateThreadCount()
{
    const auto wanted = QFGlobalSettings::getInstance().getUsableReadCacheThreads();
    const auto current = numWorkers.load();

    if (wanted > current)
    {
        for (int i = current; i < wanted; ++i)
            workers[(size_t) i]->startThread();
        numWorkers.store (wanted);
        wakeAllWorkers();
    }
    else if (wanted < current)
    {
        // The remaining workers take over the queues of those that go.
        numWorkers.store (wanted);
        wakeAllWorkers();
        for (int i = current - 1; i >= wanted; --i)
            workers[(size_t) i]->stop();
    }
}

void QFReadCache::updateCapacity()
{
    slab.setCapacity (getCapacitySetting());
    wakeAllWorkers(); // for the segment ahead, when the ring has grown to the old capacity
}

void QFReadCache::updateReadAhead()
{
    readAheadBlockCount = getReadAheadBlockCount();
}

//==================================================================================================
bool QFReadCache::serveQueuesOf (const Worker& worker)
{
    const auto count = numWorkers.load (std::memory_order_acquire);
    if (worker.workerIndex >= count)
        return false;

    bool servedAny = false;
    ReadRequest request;
    for (bool servedRound = true; servedRound && ! worker.threadShouldExit();)
    {
        servedRound = false;
        for (auto queue = (size_t) worker.workerIndex; queue < queues.size(); queue += (size_t) count)
            if (queues[queue]->pop (request))
            {
                serve (request, worker.workerIndex);
                request.file.reset(); // the last reference may go here, never on the audio thread
                servedRound = servedAny = true;
            }
    }
    return servedAny;
}

void QFReadCache::serve (const ReadRequest& request, int workerIndex)
{
    auto& file = *request.file;
    if (file.isForgotten())
        return;

    auto* workerReader = file.getWorkerReader (workerIndex);
    if (workerReader == nullptr)
        return;
    auto& reader = *workerReader;
    auto& table = *file.blockTable;
    const auto channels = juce::jlimit (1, QFBlockSlot::maxChannels, (int) reader.numChannels);
    const auto end = std::min (request.firstBlock + request.numBlocks, table.getNumBlocks());

    // In file order, so that the reader goes on from where the last block ended.
    for (auto block = request.firstBlock; block < end; ++block)
    {
        if (table.holds (block))
            continue;
        auto* slot = slab.claim();
        if (slot == nullptr)
            return;

        file.readBlock (reader, block, *slot, channels, QFBlockSlot::Holder::readCache);
        const auto published = table.publishIfEmpty (block, *slot);
        if (published)
            slot->publishedIn = file.blockTable;
        slab.finishClaim (*slot, published);
        blocksRead.fetch_add (1, std::memory_order_relaxed);
    }
}
