#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qfl
{

/** The process-wide pool "Pool" for the library's long file jobs, shared by every instance.

    Jobs are identified by the name of their juce::ThreadPoolJob base. Only the library-index save
    replaces earlier jobs of its own name when added; every other job is simply queued.
*/
class ThreadPool : public juce::ThreadPool
{
public:
    /** Selects the jobs whose name equals the given one exactly (case-sensitive). */
    class JobSelectorByName : public juce::ThreadPool::JobSelector
    {
    public:
        explicit JobSelectorByName (const juce::String& jobName);
        ~JobSelectorByName() override;

        bool isJobSuitable (juce::ThreadPoolJob* job) override;

    private:
        juce::String name;
    };

    /** Saving the library index: a new save supersedes any earlier one still queued or running. */
    static constexpr const char* libraryIndexSaveJobName = "library-save-content";
    /** Moving the library: cancelled by its name. */
    static constexpr const char* libraryTransferJobName = "LibraryTransferJob";

    /** Time-out of one removal attempt; the removal retries until every running twin stopped. */
    static constexpr int removalTimeOutMs = 1000;

    /** One worker per logical processor. */
    ThreadPool();

    /** A pool with the given number of workers (at least one). */
    explicit ThreadPool (int numThreads);

    /** Asks the running jobs to stop and waits for them, then ends and joins every worker, all
        without a deadline: no worker is ever killed, however busy the machine. The base's
        destructor is not virtual, so the pool is always deleted as this class. */
    ~ThreadPool();

    /** The process's pool, made when none is alive. Never empty. */
    static std::shared_ptr<ThreadPool> getSharedInstance();

    /** Takes pending jobs of this name out of the queue and deletes them, asks running ones to stop
        and blocks until they have. Returns at once when the pool holds no job. */
    void removeJobsNamed (const juce::String& jobName);

    /** Adds a job that the pool deletes when it has finished. When its name is one whose newer
        job supersedes the older ones (the library-index save), those are removed first. */
    void addNamedJob (juce::ThreadPoolJob* job);

    /** True for the job names whose newer job removes its pending and running twins. */
    static bool replacesTwins (const juce::String& jobName);

private:
    class ThreadEndJob;

    void joinThreads();
};

} // namespace qfl
