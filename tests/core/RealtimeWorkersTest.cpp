#include "core/qfl/RealtimeWorkers.h"
#include "core/qfl/RealtimeThread.h"

#include "support/RenderHelperPolicies.h"
#include "support/ThreadCallCounter.h"
#include "support/WorkersInUse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using qfl::RealtimeWorkers;

using testsupport::WorkersInUse;

namespace
{
/** A task that counts its runs and notes the thread it ran on. */
struct CountingTask : RealtimeWorkers::Task
{
    std::atomic<int> runs { 0 };
    std::atomic<std::thread::id> ranOn {};
    std::atomic<bool> ranAsRealtime { false };

    void runTask() noexcept override
    {
        ranOn = std::this_thread::get_id();
        ranAsRealtime = qfl::RealtimeThread::isCurrent();
        runs.fetch_add (1);
    }
};

/** Keeps the calling thread busy for two milliseconds: long enough for every worker woken to take
    a task of its own. */
void keepBusy()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (2);
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

/** A task that keeps its thread busy. */
struct SpinningTask : RealtimeWorkers::Task
{
    void runTask() noexcept override { keepBusy(); }
};

bool hasWorkers()
{
    return RealtimeWorkers::getInstance().getNumWorkers() > 0;
}
} // namespace

// Every task of a batch runs once before run returns, with no worker, one or all of them, and
// beyond the tasks a batch holds.
TEST (RealtimeWorkers, EveryTaskRunsOnceBeforeRunReturns)
{
    auto& workers = RealtimeWorkers::getInstance();
    const int sizes[] = { 0, 1, 2, 7, RealtimeWorkers::maxTasks, RealtimeWorkers::maxTasks + 5 };
    for (const int inUse : { 0, 1, workers.getNumWorkers() })
    {
        const WorkersInUse limit (inUse);
        for (const int size : sizes)
        {
            SCOPED_TRACE (testing::Message() << inUse << " workers, " << size << " tasks");
            std::vector<CountingTask> tasks ((size_t) size);
            for (int round = 0; round < 20; ++round)
            {
                RealtimeWorkers::Batch batch (&workers);
                for (auto& task : tasks)
                    batch.add (task);
                batch.run();
                for (const auto& task : tasks)
                    ASSERT_EQ (task.runs.load(), round + 1);
            }
        }
    }
}

// Without workers in use, or without the workers at all, the calling thread runs every task.
TEST (RealtimeWorkers, WithoutWorkersTheCallerRunsEveryTask)
{
    for (const bool useWorkers : { false, true })
    {
        const WorkersInUse none (0);
        std::vector<CountingTask> tasks (8);
        RealtimeWorkers::Batch batch (useWorkers ? &RealtimeWorkers::getInstance() : nullptr);
        for (auto& task : tasks)
            batch.add (task);
        batch.run();
        for (const auto& task : tasks)
            EXPECT_EQ (task.ranOn.load(), std::this_thread::get_id());
    }
}

// The workers take tasks beside the caller: two tasks that each wait until the other is running
// end only when they run at once.
TEST (RealtimeWorkers, WorkersRunTasksBesideTheCaller)
{
    if (! hasWorkers())
        GTEST_SKIP() << "a single core: no workers";

    struct MeetingTask : RealtimeWorkers::Task
    {
        std::atomic<int>* running = nullptr;
        bool met = false;
        std::thread::id ranOn;
        bool ranAsRealtime = false;

        void runTask() noexcept override
        {
            ranOn = std::this_thread::get_id();
            ranAsRealtime = qfl::RealtimeThread::isCurrent();
            running->fetch_add (1);
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (running->load() < 2 && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::yield();
            met = running->load() >= 2;
        }
    };

    const auto tasksBefore = RealtimeWorkers::getInstance().getNumTasksRunByWorkers();
    std::atomic<int> running { 0 };
    MeetingTask first, second;
    first.running = second.running = &running;
    RealtimeWorkers::Batch batch (&RealtimeWorkers::getInstance());
    batch.add (first);
    batch.add (second);
    batch.run();

    EXPECT_TRUE (first.met && second.met);
    EXPECT_NE (first.ranOn, second.ranOn);
    // Workers that were awake may take both before the caller looks.
    const auto& onWorker = first.ranOn == std::this_thread::get_id() ? second : first;
    EXPECT_TRUE (onWorker.ranAsRealtime) << "a worker counts as a real-time thread while it runs a task";
    EXPECT_GE (RealtimeWorkers::getInstance().getNumTasksRunByWorkers(), tasksBefore + 1);
}

// A batch limited to some workers is run by those and the caller only; without the limit, more
// threads join in (the positive control: tasks that wait until three of them run at once).
TEST (RealtimeWorkers, ABatchLimitedToSomeWorkersIsRunByThemAndTheCallerOnly)
{
    auto& workers = RealtimeWorkers::getInstance();
    if (workers.getNumWorkers() < 2)
        GTEST_SKIP() << "fewer than two workers";

    struct ThreadNotingTask : RealtimeWorkers::Task
    {
        std::atomic<int>* running = nullptr;
        int meetings = 0;
        std::thread::id ranOn;

        void runTask() noexcept override
        {
            ranOn = std::this_thread::get_id();
            running->fetch_add (1);
            if (meetings > 0)
            {
                const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);
                while (running->load() < meetings && std::chrono::steady_clock::now() < giveUpAt)
                    std::this_thread::yield();
                return;
            }
            keepBusy();
        }
    };

    const auto threadsOf = [] (const std::vector<ThreadNotingTask>& tasks)
    {
        std::vector<std::thread::id> threads;
        for (const auto& task : tasks)
            if (std::find (threads.begin(), threads.end(), task.ranOn) == threads.end())
                threads.push_back (task.ranOn);
        return (int) threads.size();
    };
    const auto runBatch = [&] (int limit, int meetings)
    {
        std::atomic<int> running { 0 };
        std::vector<ThreadNotingTask> tasks (16);
        RealtimeWorkers::Batch batch (&workers);
        batch.limitWorkers (limit);
        for (auto& task : tasks)
        {
            task.running = &running;
            task.meetings = meetings;
            batch.add (task);
        }
        batch.run();
        return threadsOf (tasks);
    };

    for (const int limit : { 0, 1 })
        EXPECT_LE (runBatch (limit, 0), limit + 1) << limit << " workers";
    EXPECT_GE (runBatch (RealtimeWorkers::maxWorkers, 3), 3) << "without the limit, several workers join";
}

// A render thread's real-time scheduling is given to the workers once, and not again while they
// keep it. A batch of an ordinary thread (an offline render) takes it from them, so the next render
// thread that hands a start over must give it again: its first batch would otherwise find them
// ordinary, below the start workers.
TEST (RealtimeWorkers, TheSchedulingGivenIsGivenAgainAfterTheWorkersFollowedAnother)
{
    if (! hasWorkers())
        GTEST_SKIP() << "a single core: no workers";
    auto& workers = RealtimeWorkers::getInstance();
    const auto countRealtime = []
    {
        const auto policies = testsupport::renderHelperPolicies();
        return (int) std::count (policies.begin(), policies.end(), SCHED_FIFO);
    };
    const qfl::ThreadScheduling renderThread { SCHED_FIFO, sched_get_priority_min (SCHED_FIFO) };
    workers.takeSchedulingOf (renderThread);
    if (countRealtime() == 0)
        GTEST_SKIP() << "the system grants no real-time priority";

    // Long tasks, so that every worker takes some and follows this ordinary thread's scheduling.
    std::vector<SpinningTask> tasks (4 * (size_t) workers.getNumWorkers() + 4);
    {
        RealtimeWorkers::Batch batch (&workers);
        for (auto& task : tasks)
            batch.add (task);
        batch.run();
    }
    ASSERT_LT (countRealtime(), workers.getNumWorkers()) << "a worker followed the ordinary batch";

    workers.takeSchedulingOf (renderThread);
    EXPECT_EQ (countRealtime(), workers.getNumWorkers());
}

// Handing tasks out and waiting for them neither allocates nor locks on the calling thread.
TEST (RealtimeWorkers, TheCallerNeitherAllocatesNorLocks)
{
    if (! testsupport::ThreadCallCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer stands in for the counted calls";

    auto& workers = RealtimeWorkers::getInstance();
    std::vector<CountingTask> tasks (RealtimeWorkers::maxTasks);
    const testsupport::ThreadCallCounter::Scope counter;
    for (int round = 0; round < 200; ++round)
    {
        RealtimeWorkers::Batch batch (&workers);
        for (auto& task : tasks)
            batch.add (task);
        batch.run();
    }
    EXPECT_EQ (counter.get().allocations, 0);
    EXPECT_EQ (counter.get().locks, 0);
}

// A worker runs a task in the caller's floating-point mode, so that denormals are flushed (or
// not) whichever thread runs it.
TEST (RealtimeWorkers, WorkersTakeTheCallersFloatingPointMode)
{
#if defined(__x86_64__) || defined(__i386__)
    if (! hasWorkers())
        GTEST_SKIP() << "a single core: no workers";

    struct ModeTask : RealtimeWorkers::Task
    {
        std::atomic<int>* running = nullptr;
        unsigned int mode = 0;
        std::thread::id ranOn;

        void runTask() noexcept override
        {
            ranOn = std::this_thread::get_id();
            mode = _mm_getcsr();
            running->fetch_add (1);
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (running->load() < 2 && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::yield();
        }
    };

    const auto ownMode = _mm_getcsr();
    constexpr unsigned int flushToZero = 0x8000, denormalsAreZero = 0x0040;
    const unsigned int modes[] { ownMode | flushToZero | denormalsAreZero,
                                 ownMode & ~(flushToZero | denormalsAreZero) };
    // Batches one after another in the same slot, the mode changing each time: a worker that is
    // still looking at the slot when the next batch comes must take that batch's mode.
    constexpr int rounds = 400;
    for (int round = 0; round < rounds; ++round)
    {
        const auto mode = modes[round % 2];
        _mm_setcsr (mode);
        std::atomic<int> running { 0 };
        ModeTask first, second;
        first.running = second.running = &running;
        RealtimeWorkers::Batch batch (&RealtimeWorkers::getInstance());
        batch.add (first);
        batch.add (second);
        batch.run();
        _mm_setcsr (ownMode);

        ASSERT_NE (first.ranOn, second.ranOn) << "one of them ran on a worker";
        ASSERT_EQ (first.mode, mode) << "round " << round;
        ASSERT_EQ (second.mode, mode) << "round " << round;
    }
#else
    GTEST_SKIP() << "checked on x86";
#endif
}

// Render threads of several instances hand out batches at once; each task runs exactly once per
// batch, and the slots go back.
TEST (RealtimeWorkers, SeveralRenderThreadsHandOutBatchesAtOnce)
{
    constexpr int numThreads = 4;
    constexpr int rounds = 500;
    constexpr int tasksEach = 6;
    std::vector<std::vector<CountingTask>> tasks (numThreads);
    for (auto& list : tasks)
        list = std::vector<CountingTask> (tasksEach);

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int round = 0; round < rounds; ++round)
                {
                    RealtimeWorkers::Batch batch (&RealtimeWorkers::getInstance());
                    for (auto& task : tasks[(size_t) t])
                        batch.add (task);
                    batch.run();
                }
            });
    for (auto& thread : threads)
        thread.join();

    for (const auto& list : tasks)
        for (const auto& task : list)
            EXPECT_EQ (task.runs.load(), rounds);
}

// The workers are sized from the CPUs the process may use, not from those the system has.
TEST (RealtimeWorkers, CountsTheCoresTheAffinityAllows)
{
    cpu_set_t original;
    ASSERT_EQ (sched_getaffinity (0, sizeof (original), &original), 0);
    const int allowed = CPU_COUNT (&original);
    EXPECT_LE (RealtimeWorkers::countUsableCores(), allowed);
    EXPECT_GE (RealtimeWorkers::countUsableCores(), 1);

    int first = 0;
    while (! CPU_ISSET (first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (first, &one);
    ASSERT_EQ (sched_setaffinity (0, sizeof (one), &one), 0);
    const int confined = RealtimeWorkers::countUsableCores();
    ASSERT_EQ (sched_setaffinity (0, sizeof (original), &original), 0);
    EXPECT_EQ (confined, 1);

    const auto& workers = RealtimeWorkers::getInstance();
    EXPECT_LE (workers.getNumWorkers(), std::max (0, allowed - 1));
    EXPECT_LE (workers.getNumWorkers(), RealtimeWorkers::maxWorkers);
}
