#include "core/qfl/ThreadPool.h"

#include "core/qfl/SharedInstanceHolder.h"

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
