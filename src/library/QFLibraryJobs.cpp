/*
 * Tracks the jobs it puts on the shared pool, so that waitForAll can block until none is left.
 */
#include "library/QFLibraryJobs.h"

#include "core/qfl/ThreadPool.h"

QFLibraryJobs::QFLibraryJobs() : pool (qfl::ThreadPool::getSharedInstance()) {}

void QFLibraryJobs::waitForAll()
{
    for (;;)
    {
        juce::ThreadPoolJob* job = nullptr;
        {
            const juce::ScopedLock sl (jobsLock);
            if (runningJobs.empty())
                return;
            job = runningJobs.back();
        }

        // The pool only compares the pointer, so a job that ended meanwhile is simply not found.
        pool->waitForJobToFinish (job, -1);
        // Needed even if the job was already removed: a pointer left in the list would be picked
        // again forever.
        ended (job);
    }
}

void QFLibraryJobs::start (juce::ThreadPoolJob* job)
{
    {
        // Listed before the pool gets it, since the job could otherwise end before it was
        // recorded.
        const juce::ScopedLock sl (jobsLock);
        runningJobs.push_back (job);
    }
    pool->addJob (job, true);
}

void QFLibraryJobs::ended (juce::ThreadPoolJob* job)
{
    const juce::ScopedLock sl (jobsLock);
    runningJobs.erase (std::remove (runningJobs.begin(), runningJobs.end(), job), runningJobs.end());
}

std::shared_ptr<QFLibraryManager::ScopedNoScreensaver> QFLibraryJobs::keepAwake()
{
    // One guard is shared while anyone holds it; afterwards the next call makes a new one.
    auto guard = screensaverGuard.lock();
    if (guard == nullptr)
    {
        guard = std::make_shared<QFLibraryManager::ScopedNoScreensaver>();
        screensaverGuard = guard;
    }
    return guard;
}
