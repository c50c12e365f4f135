/*
 * Checks how the pool shares its instance, names its workers, removes and replaces jobs by name,
 * and shuts down. The pool deletes its jobs, so each test job writes to a JobTrace that the test
 * co-owns and can read afterwards. Jobs run until the test sets release or the pool asks them to
 * exit, which lets a test hold the pool in a known state. Most tests use a pool with one worker,
 * where a running job keeps later ones queued.
 */
#include "core/qfl/ThreadPool.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
/** What a test can see of a job after the pool has deleted it. */
struct JobTrace
{
    std::atomic<bool> started { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> deleted { false };
    std::atomic<bool> sawExitRequest { false };
    // Set by the test to let a job end without the pool asking, in which case sawExitRequest stays
    // false.
    std::atomic<bool> release { false };
    // Not atomic: the job writes it before it sets started, so read it only after seeing started
    // or finished.
    juce::String threadName;
};

/** Runs until told to stop (by the pool or by the test). */
class WaitingJob : public juce::ThreadPoolJob
{
public:
    WaitingJob (const juce::String& name, std::shared_ptr<JobTrace> t)
        : juce::ThreadPoolJob (name), trace (std::move (t))
    {
    }
    ~WaitingJob() override { trace->deleted = true; }

    JobStatus runJob() override
    {
        // Read here because only runJob executes on the pool's worker; the constructor runs on the
        // test's thread.
        trace->threadName = juce::Thread::getCurrentThread()->getThreadName();
        trace->started = true;

        while (! trace->release)
        {
            if (shouldExit())
            {
                trace->sawExitRequest = true;
                break;
            }
            juce::Thread::sleep (1);
        }

        trace->finished = true;
        return jobHasFinished;
    }

private:
    std::shared_ptr<JobTrace> trace;
};

// The returned trace is the only thing a test may keep. The job belongs to the pool, which can
// delete it as soon as it has run or been removed.
std::shared_ptr<JobTrace> addWaitingJob (qfl::ThreadPool& pool, const juce::String& name, bool named = false)
{
    auto trace = std::make_shared<JobTrace>();
    auto* job = new WaitingJob (name, trace);
    if (named)
        pool.addNamedJob (job);
    else
        pool.addJob (job, true);
    return trace;
}

// Gives up after 5000 sleeps of 1 ms, roughly five seconds or more, and returns the flag's state
// so that a job that never starts fails the test instead of hanging it.
bool waitFor (const std::atomic<bool>& flag)
{
    for (int i = 0; i < 5000 && ! flag; ++i)
        juce::Thread::sleep (1);
    return flag;
}

/** Longer than the framework's own deadlines when a pool is destroyed: 5 s for the running jobs,
    then 0.5 s for each worker, after which it kills the worker. */
constexpr int windUpMilliseconds = 6000;

/** Runs until the pool asks it to stop, then takes its time to wind up, as a job that must
    leave a file complete does. */
class SlowToStopJob : public juce::ThreadPoolJob
{
public:
    explicit SlowToStopJob (std::shared_ptr<JobTrace> t) : juce::ThreadPoolJob ("slow to stop"), trace (std::move (t))
    {
    }
    ~SlowToStopJob() override { trace->deleted = true; }

    JobStatus runJob() override
    {
        trace->started = true;
        while (! shouldExit())
            juce::Thread::sleep (1);
        trace->sawExitRequest = true;
        juce::Thread::sleep (windUpMilliseconds);
        // Reached only if the worker survives the whole sleep, so a killed worker leaves finished
        // false.
        trace->finished = true;
        return jobHasFinished;
    }

private:
    std::shared_ptr<JobTrace> trace;
};

/** Keeps more threads than there are cores busy at low priority while it lives. */
class BusyMachine
{
public:
    BusyMachine()
    {
        for (int i = 0; i < 2 * juce::SystemStats::getNumCpus(); ++i)
            spinners.push_back (std::make_unique<Spinner>());
        for (auto& spinner : spinners)
            spinner->startThread (juce::Thread::Priority::low);
    }

    // All spinners are signalled before the first wait, so they stop together. The wait has no
    // time limit, because a juce::Thread must not be destroyed while it still runs.
    ~BusyMachine()
    {
        for (auto& spinner : spinners)
            spinner->signalThreadShouldExit();
        for (auto& spinner : spinners)
            spinner->waitForThreadToExit (-1);
    }

private:
    struct Spinner : juce::Thread
    {
        Spinner() : juce::Thread ("spinner") {}
        void run() override
        {
            while (! threadShouldExit())
            {
            }
        }
    };
    std::vector<std::unique_ptr<Spinner>> spinners;
};

/** One worker, kept busy by a job of another name so that later jobs stay queued. */
class ThreadPoolTest : public ::testing::Test
{
protected:
    void occupyTheWorker()
    {
        blocker = addWaitingJob (pool, "blocker");
        // Until the blocker has started it is itself only queued, and a test could not rely on
        // later jobs waiting behind it. A failed ASSERT leaves only this helper, not the calling
        // test.
        ASSERT_TRUE (waitFor (blocker->started));
    }

    // Runs before the fixture's members are destroyed, so the blocker can end by itself before the
    // pool goes. Tests that never called occupyTheWorker have no blocker.
    void TearDown() override
    {
        if (blocker != nullptr)
            blocker->release = true;
    }

    qfl::ThreadPool pool { 1 };
    std::shared_ptr<JobTrace> blocker;
};
} // namespace

TEST (ThreadPoolShared, InstancesShareOnePoolThatIsRemadeAfterTheLastUserLeaves)
{
    auto first = qfl::ThreadPool::getSharedInstance();
    auto second = qfl::ThreadPool::getSharedInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);

    // Watches the first pool without keeping it alive. Comparing addresses would prove nothing,
    // since a new pool may be placed where the old one was.
    std::weak_ptr<qfl::ThreadPool> watched = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watched.expired());

    auto third = qfl::ThreadPool::getSharedInstance();
    ASSERT_NE (third, nullptr);
    EXPECT_TRUE (watched.expired()) << "the old pool stays gone; the new user gets a new one";
}

TEST (ThreadPoolShared, HasOneWorkerNamedPoolPerLogicalProcessor)
{
    auto pool = qfl::ThreadPool::getSharedInstance();
    EXPECT_EQ (pool->getNumThreads(), juce::SystemStats::getNumCpus());

    auto trace = addWaitingJob (*pool, "probe");
    // Set without waiting for the start: the job then leaves its loop at once, whenever the worker
    // gets to it.
    trace->release = true;
    ASSERT_TRUE (waitFor (trace->finished));
    EXPECT_EQ (trace->threadName, "Pool");

    EXPECT_EQ (qfl::ThreadPool (1).getNumThreads(), 1);
    EXPECT_EQ (qfl::ThreadPool (0).getNumThreads(), 1) << "a pool always has a worker";
}

TEST (ThreadPoolSelector, MatchesOnlyTheExactName)
{
    struct Case
    {
        const char* selected;
        const char* jobName;
        bool matches;
    };
    const Case cases[] = {
        { "library-save-content", "library-save-content", true },
        { "library-save-content", "Library-Save-Content", false },
        { "library-save-content", "library-save-content ", false },
        { "LibraryTransferJob", "LibraryTransferJob", true },
        { "LibraryTransferJob", "librarytransferjob", false },
        { "", "", true },
    };

    for (const auto& c : cases)
    {
        qfl::ThreadPool::JobSelectorByName selector (c.selected);
        // The job is never given to a pool and never runs; the selector only has to look at its
        // name.
        WaitingJob job (c.jobName, std::make_shared<JobTrace>());
        EXPECT_EQ (selector.isJobSuitable (&job), c.matches) << c.selected << " vs " << c.jobName;
    }
}

TEST_F (ThreadPoolTest, RemovingANameDeletesItsQueuedJobsStopsItsRunningOneAndSparesTheRest)
{
    // This job takes the only worker, so the two added after it are still queued when the removal
    // begins.
    auto running = addWaitingJob (pool, "LibraryTransferJob");
    ASSERT_TRUE (waitFor (running->started));
    auto queuedTwin = addWaitingJob (pool, "LibraryTransferJob");
    auto otherName = addWaitingJob (pool, "library-export");

    pool.removeJobsNamed ("LibraryTransferJob");

    EXPECT_TRUE (running->sawExitRequest);
    EXPECT_TRUE (running->finished) << "the removal waits for the running job to stop";
    EXPECT_TRUE (queuedTwin->deleted);
    EXPECT_FALSE (queuedTwin->started);
    EXPECT_FALSE (otherName->deleted);
    // The freed worker may already have picked up the other job, but that job waits for release,
    // so it counts as one whether queued or running.
    EXPECT_EQ (pool.getNumJobs(), 1);

    otherName->release = true;
}

TEST_F (ThreadPoolTest, RemovingANameNoJobHasLeavesEveryJob)
{
    pool.removeJobsNamed ("library-save-content"); // empty pool: returns at once

    occupyTheWorker();
    auto queued = addWaitingJob (pool, "Library-Save-Content");

    pool.removeJobsNamed ("library-save-content");

    // The blocker and the queued job, whose name differs from the removed one only in case.
    EXPECT_EQ (pool.getNumJobs(), 2);
    EXPECT_FALSE (queued->deleted);
    EXPECT_FALSE (blocker->sawExitRequest);
    queued->release = true;
}

TEST_F (ThreadPoolTest, OnlyTheLibraryIndexSaveReplacesItsTwinsWhenAdded)
{
    struct Case
    {
        const char* name;
        bool replacesTwins;
    };
    const Case cases[] = {
        { "library-save-content", true },
        { "Library-Save-Content", false },
        { "LibraryTransferJob", false },
        { "library-export", false },
    };

    // With the worker taken, both jobs of a case stay queued and the counts below cannot change on
    // their own.
    occupyTheWorker();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qfl::ThreadPool::replacesTwins (c.name), c.replacesTwins);

        auto earlier = addWaitingJob (pool, c.name, true);
        auto later = addWaitingJob (pool, c.name, true);

        // Checked without waiting, since a replaced twin must be gone by the time addNamedJob
        // returns.
        EXPECT_EQ (earlier->deleted.load(), c.replacesTwins);
        EXPECT_FALSE (later->deleted);
        // The blocker and the later job make 2; where twins are kept, the earlier job makes 3.
        EXPECT_EQ (pool.getNumJobs(), c.replacesTwins ? 2 : 3);

        // Clears what the case left queued, so the next one starts with just the blocker again.
        pool.removeJobsNamed (c.name);
    }
}

TEST_F (ThreadPoolTest, ANewLibraryIndexSaveStopsTheRunningOneFirst)
{
    auto running = addWaitingJob (pool, qfl::ThreadPool::libraryIndexSaveJobName, true);
    ASSERT_TRUE (waitFor (running->started));

    auto replacement = addWaitingJob (pool, qfl::ThreadPool::libraryIndexSaveJobName, true);

    // No wait is needed here: adding the replacement returns only after the running save has
    // stopped.
    EXPECT_TRUE (running->sawExitRequest);
    EXPECT_TRUE (running->finished);
    ASSERT_TRUE (waitFor (replacement->started)) << "the replacement runs once the old save stopped";
    replacement->release = true;
}

// Destroying the pool while a job is slow to stop, on a machine whose cores are all taken: the
// destructor waits for the job and its workers (the busy one and an idle one) instead of killing
// a worker, which would abort the process.
TEST (ThreadPoolDestruction, WaitsForASlowJobAndEveryWorkerWithoutKillingAny)
{
    const testsupport::CapturedLog log;
    auto trace = std::make_shared<JobTrace>();
    {
        // Declared before the pool and still spinning during the reset below, so the pool shuts
        // down while the cores are contended.
        const BusyMachine busyMachine;
        // Two workers: one runs the slow job while the other stays idle, and the destructor has to
        // wait for both.
        auto pool = std::make_unique<qfl::ThreadPool> (2);
        pool->addJob (new SlowToStopJob (trace), true);
        ASSERT_TRUE (waitFor (trace->started));
        pool.reset();
    }

    EXPECT_TRUE (trace->sawExitRequest);
    EXPECT_TRUE (trace->finished) << "the job ended by itself";
    EXPECT_TRUE (trace->deleted);
    EXPECT_FALSE (log.contains ("killing thread by force"));
}
