#pragma once

#include "library/QFLibraryManager.h"

#include <memory>
#include <vector>

/** The pool jobs one library manager queued (pack images, sample archives, imports, exports), so
    that it can wait for them before it takes down what they use, and the screen-saver guard the
    long ones share. Jobs report their end from their own thread. */
class QFLibraryJobs
{
public:
    QFLibraryJobs();

    qfl::ThreadPool& getPool() const noexcept { return *pool; }

    /** Queues a job the pool deletes when it has finished; it calls ended before it returns. */
    void start (juce::ThreadPoolJob* job);
    void ended (juce::ThreadPoolJob* job);
    /** Blocks until every job started here has ended. */
    void waitForAll();

    /** The guard every running archive and import job holds; made when none is alive. */
    std::shared_ptr<QFLibraryManager::ScopedNoScreensaver> keepAwake();

private:
    std::shared_ptr<qfl::ThreadPool> pool;
    std::weak_ptr<QFLibraryManager::ScopedNoScreensaver> screensaverGuard;
    juce::CriticalSection jobsLock;
    std::vector<juce::ThreadPoolJob*> runningJobs;

    JUCE_DECLARE_NON_COPYABLE (QFLibraryJobs)
};
