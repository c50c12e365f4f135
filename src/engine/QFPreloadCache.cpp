/*
 * Runs a background thread that reads queued block lists one file at a time, and lets other
 * threads wait until all is read. Requests are added, replaced and withdrawn under the queue lock;
 * run takes one when it is due, has the file's preloaded record replaced outside the lock, then
 * reports back through finishReading. The reading flag stands for the request that has left the
 * queue but is not finished, so waiters need both an empty queue and a cleared flag.
 */
#include "engine/QFPreloadCache.h"

#include "engine/QFBlockTable.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileUser.h"

#include <algorithm>

QFPreloadCache::QFPreloadCache (const juce::String& threadName) : juce::Thread (threadName)
{
    // The members are all built before this body runs, so the thread finds the queue and its lock
    // ready.
    startThread();
}

QFPreloadCache::~QFPreloadCache()
{
    // The thread looks at the exit flag only between requests, so this waits for the one it reads.
    signalThreadShouldExit();
    // Cuts short a sleep between looks at the queue, which would otherwise run to its timeout.
    notify();
    waitForThreadToExit (-1);

    const std::lock_guard<std::mutex> lock (queueLock);
    queue.clear();
}

//==================================================================================================
std::vector<juce::int64> QFPreloadCache::selectBlocks (int regionStart, int regionEnd, int loopStart, int loopEnd,
                                                       int numBuffers)
{
    std::vector<juce::int64> blocks;
    numBuffers = std::max (0, numBuffers);
    appendRangeBlocks (blocks, regionStart, regionEnd, numBuffers);
    appendRangeBlocks (blocks, loopStart, loopEnd, numBuffers);
    return blocks;
}

void QFPreloadCache::appendRangeBlocks (std::vector<juce::int64>& blocks, int start, int end, int numBuffers)
{
    const auto first = QFSampleBlocks::blockOf (start);
    // A range whose end lies before its start collapses to one block, for which neither loop adds
    // anything.
    const auto last = std::max (first, QFSampleBlocks::blockOf (end));

    // With numBuffers 3, blocks 10 to 20 give 10, 11, 12 here and 18, 19, 20 below; blocks 10 to
    // 12 give 10, 11 and then 11, 12.
    for (auto b = first; b < std::min (first + numBuffers, last); ++b)
        blocks.push_back (b);
    for (auto b = std::max (last - numBuffers, first) + 1; b <= last; ++b)
        blocks.push_back (b);
}

//==================================================================================================
void QFPreloadCache::request (std::shared_ptr<QFSoundFile> file, std::vector<juce::int64> blocks)
{
    if (file == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (queueLock);
    const auto queued = std::find_if (queue.begin(), queue.end(), [&file] (const auto& r) { return r.file == file; });
    if (queued != queue.end())
    {
        queued->blocks = std::move (blocks); // keeps its place and the quiet period running
        return;
    }

    queue.push_back ({ std::move (file), std::move (blocks) });
    // The thread is not notified here, so an idle one finds the request at its next look.
    lastRequestTime = juce::Time::getMillisecondCounter();
}

void QFPreloadCache::removeRequests (const QFSoundFile& file)
{
    std::deque<PreloadRequest> removed; // their file references go after the lock is released
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        const auto kept = std::stable_partition (queue.begin(), queue.end(),
                                                 [&file] (const auto& r) { return r.file.get() != &file; });
        std::move (kept, queue.end(), std::back_inserter (removed));
        queue.erase (kept, queue.end());
    }
}

bool QFPreloadCache::waitUntilRead (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (queueLock);
    // Counted under the lock before the notify, so the woken thread sees a waiter and skips the
    // quiet period. A count lets several waits overlap.
    ++hurryingWaiters;
    notify();
    const auto done = allRead.wait_for (lock, std::chrono::milliseconds (std::max (0, timeoutMs)),
                                        [this] { return queue.empty() && ! reading; });
    --hurryingWaiters;
    return done;
}

//==================================================================================================
int QFPreloadCache::copyPreloadedBlocks (QFSoundFileUser& user, juce::AudioBuffer<float>& dest, int numSamples,
                                         juce::int64 position) const
{
    const auto* file = user.file.get();
    if (file == nullptr || file->blockTable == nullptr)
        return 0;
    return file->blockTable->copy (dest, 0, numSamples, position, QFBlockSlot::Holder::preload);
}

bool QFPreloadCache::isPreloaded (const QFSoundFile& file, juce::int64 block) const
{
    return file.blockTable->holds (block, QFBlockSlot::Holder::preload);
}

//==================================================================================================
void QFPreloadCache::run()
{
    while (! threadShouldExit())
    {
        PreloadRequest next;
        const auto waitMs = takeDueRequest (next);
        if (next.file != nullptr)
        {
            // The queue lock is free during the read, so other threads can go on queueing and
            // withdrawing.
            next.file->preloaded->replace (*next.file, next.blocks);
            next = {}; // the file reference goes before the waiters learn that all is read
            finishReading();
        }
        else if (waitMs > 0)
            wait (waitMs); // woken early when the cache is destroyed
    }
}

int QFPreloadCache::takeDueRequest (PreloadRequest& taken)
{
    const std::lock_guard<std::mutex> lock (queueLock);
    const auto now = juce::Time::getMillisecondCounter();

    if (now < lastRequestTime) // the counter wrapped
    {
        // The old time would now seem far in the future, so the quiet period starts afresh;
        // returning 0 without a file makes run look again at once.
        lastRequestTime = now;
        return 0;
    }
    if (queue.empty())
        return idleWaitMs;
    // With the last request at 1000 and now 1040, this returns 60.
    if (hurryingWaiters == 0 && now < lastRequestTime + quietPeriodMs)
        return (int) (lastRequestTime + quietPeriodMs - now);

    taken = std::move (queue.front());
    queue.pop_front();
    // Set under the same lock as the pop, so no waiter sees an empty queue with nothing being read
    // in between.
    reading = true;
    return 0;
}

void QFPreloadCache::finishReading()
{
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        reading = false;
    }
    // Sent after each request, not just the last; waiters check the queue again themselves.
    allRead.notify_all();
}
