/*
 * Runs queued starts on a fixed set of threads. submit pushes a job and releases the semaphore; a
 * woken worker drains the queue, adjusts the thread scheduling and runs each job between two
 * increments of its own progress counter. waitForRunningStarts reads those counters to wait out
 * jobs under way, without taking a lock.
 */
#include "engine/QFShifterStartWorkers.h"

#include "core/qfl/RealtimeWorkers.h"
#include "core/qfl/RenderSingleton.h"
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"

#include <algorithm>
#include <chrono>

QFShifterStartWorkers& QFShifterStartWorkers::getInstance()
{
    static const qfl::RenderSingleton<QFShifterStartWorkers> instance (
        [] { return std::unique_ptr<QFShifterStartWorkers> (new QFShifterStartWorkers()); });
    return instance.get();
}

int QFShifterStartWorkers::countWorkers (int usableCores, int renderHelpers) noexcept
{
    // With 8 cores and 3 helpers this gives 4; with 2 cores and 1 helper it gives 0, raised to
    // minWorkers.
    return std::clamp (usableCores - 1 - renderHelpers, minWorkers, maxWorkers);
}

QFShifterStartWorkers::QFShifterStartWorkers()
    : numWorkers (
        countWorkers (qfl::RealtimeWorkers::countUsableCores(), qfl::RealtimeWorkers::getInstance().getNumWorkers()))
{
    for (size_t index = 0; index < (size_t) numWorkers; ++index)
        workers[index] = std::thread ([this, index] { run (index); });
    made.store (this, std::memory_order_release);
}

QFShifterStartWorkers::~QFShifterStartWorkers()
{
    made.store (nullptr, std::memory_order_release);
    // Set before the release, so that a woken worker sees it once it has drained the queue. Each
    // worker takes at most one more permit before it checks the flag, so numWorkers permits wake
    // them all.
    stopping = true;
    wake.release (numWorkers);
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
}

bool QFShifterStartWorkers::submit (Job job) noexcept
{
    if (! queue.push (job))
        return false;
    // Released only after the push: a worker woken earlier could find the queue empty and sleep
    // again, leaving the job until another submit.
    wake.release();
    return true;
}

void QFShifterStartWorkers::waitForRunningStarts() noexcept
{
    if (const auto* workers = made.load (std::memory_order_acquire))
        workers->waitForRunning();
}

void QFShifterStartWorkers::waitForRunning() const noexcept
{
    for (const auto& worker : progress)
    {
        const auto seen = worker.load (std::memory_order_acquire);
        if ((seen & 1) == 0)
            continue;
        // Waits for a change, not for an even value: a worker going from 7 through 8 to 9 has
        // ended the start seen here and is already in a later one.
        while (worker.load (std::memory_order_acquire) == seen)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
}

void QFShifterStartWorkers::run (size_t index)
{
    auto& jobs = progress[index];
    auto& renderHelpers = qfl::RealtimeWorkers::getInstance();
    qfl::SchedulingFollower scheduling;
    while (! stopping.load())
    {
        wake.acquire();
        Job job {};
        // One permit may drain several jobs; the permits left over then just find an empty queue.
        while (queue.pop (job))
        {
            // Checked after the pop, so no start submitted during a pause runs before its end. The
            // held job's note is still queued: the audio thread can take it back meanwhile.
            waitWhilePaused();
            // The render helpers first, so that no start keeps them from a core.
            renderHelpers.takeSchedulingOf (job.scheduling);
            scheduling.follow (job.scheduling.below (1));
            jobs.fetch_add (1, std::memory_order_acq_rel);
            job.source->runStart (job.ticket);
            // Even again only after runStart has returned, so a waiter that sees the change also
            // sees what the start wrote.
            jobs.fetch_add (1, std::memory_order_acq_rel);
        }
    }
}

void QFShifterStartWorkers::waitWhilePaused() const noexcept
{
    // Checking stopping as well lets the destructor join a worker that is still paused.
    while (paused.load (std::memory_order_acquire) && ! stopping.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
