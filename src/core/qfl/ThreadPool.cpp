#include "core/qfl/ThreadPool.h"

#include "core/qfl/SharedInstanceHolder.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace qfl
{

ThreadPool::JobSelectorByName::JobSelectorByName (const juce::String& jobName) : name (jobName) {}

ThreadPool::JobSelectorByName::~JobSelectorByName() = default;

bool ThreadPool::JobSelectorByName::isJobSuitable (juce::ThreadPoolJob* job)
{
    return job->getJobName() == name;
}

ThreadPool::ThreadPool() : ThreadPool (juce::SystemStats::getNumCpus()) {}

ThreadPool::ThreadPool (int numThreads)
    : juce::ThreadPool (juce::jmax (1, numThreads), 0, juce::Thread::Priority::normal)
{
}

//==================================================================================================
namespace
{
/** The workers that ran their end job, as the pool's destructor waits for them. */
class EndedThreads
{
public:
    void add (juce::Thread& thread)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            threads.push_back (&thread);
        }
        changed.notify_all();
    }

    std::vector<juce::Thread*> waitForAll (int count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return (int) threads.size() >= count; });
        return threads;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<juce::Thread*> threads;
};
} // namespace

/** Ends the worker that runs it: the worker looks at its exit flag right after a job, so it takes
    no further one. The framework keeps its workers to itself; this is how the pool reaches them. */
class ThreadPool::ThreadEndJob : public juce::ThreadPoolJob
{
public:
    explicit ThreadEndJob (EndedThreads& endedThreads) : juce::ThreadPoolJob ("end of worker"), ended (endedThreads) {}

    JobStatus runJob() override
    {
        auto* thread = juce::Thread::getCurrentThread();
        thread->signalThreadShouldExit();
        ended.add (*thread);
        return jobHasFinished;
    }

private:
    EndedThreads& ended;
};

ThreadPool::~ThreadPool()
{
    // The base's destructor gives the jobs and then each worker a short deadline and kills the
    // workers that miss it; a worker killed inside a job aborts the process. Once every worker
    // has ended here, the base finds nothing left to stop.
    removeAllJobs (true, -1);
    joinThreads();
}

void ThreadPool::joinThreads()
{
    EndedThreads ended;
    const auto numThreads = getNumThreads();
    for (int i = 0; i < numThreads; ++i)
        addJob (new ThreadEndJob (ended), true);

    for (auto* thread : ended.waitForAll (numThreads))
        thread->waitForThreadToExit (-1);
}

std::shared_ptr<ThreadPool> ThreadPool::getSharedInstance()
{
    static SharedInstanceHolder<ThreadPool> holder;
    return holder.get();
}

void ThreadPool::removeJobsNamed (const juce::String& jobName)
{
    JobSelectorByName selector (jobName);

    if (getNumJobs() == 0)
        return;

    while (! removeAllJobs (true, removalTimeOutMs, &selector))
    {
    }
}

void ThreadPool::addNamedJob (juce::ThreadPoolJob* job)
{
    if (replacesTwins (job->getJobName()))
        removeJobsNamed (job->getJobName());

    addJob (job, true);
}

bool ThreadPool::replacesTwins (const juce::String& jobName)
{
    return jobName == libraryIndexSaveJobName;
}

} // namespace qfl
