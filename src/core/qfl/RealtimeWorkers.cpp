#include "core/qfl/RealtimeWorkers.h"

#include "core/qfl/RealtimeThread.h"
#include "core/qfl/RenderSingleton.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qfl
{
namespace
{
constexpr int countBits = 16;
constexpr std::uint64_t countMask = (std::uint64_t { 1 } << countBits) - 1;
static_assert (RealtimeWorkers::maxTasks <= (int) countMask);
static_assert (std::atomic<ThreadScheduling>::is_always_lock_free);

/** Cores granted by a control group's CPU quota (version 2, then version 1); 0 when unlimited. */
int coresOfQuota()
{
    double quota = -1.0, period = 0.0;
    if (std::ifstream v2 ("/sys/fs/cgroup/cpu.max"); v2)
    {
        std::string limit;
        v2 >> limit >> period;
        if (limit != "max")
            quota = std::atof (limit.c_str());
    }
    else if (std::ifstream v1Quota ("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"); v1Quota)
    {
        std::ifstream v1Period ("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
        v1Quota >> quota;
        v1Period >> period;
    }
    if (quota <= 0.0 || period <= 0.0)
        return 0;
    return std::max (1, (int) std::ceil (quota / period));
}

void pauseBriefly() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

std::intptr_t readFloatingPointMode() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return (std::intptr_t) _mm_getcsr();
#elif defined(__aarch64__)
    std::intptr_t mode;
    asm volatile("mrs %0, fpcr" : "=r"(mode));
    return mode;
#else
    return 0;
#endif
}

void writeFloatingPointMode (std::intptr_t mode) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr ((unsigned int) mode);
#elif defined(__aarch64__)
    asm volatile("msr fpcr, %0" : : "r"(mode));
#else
    (void) mode;
#endif
}

} // namespace

//==================================================================================================
RealtimeWorkers::ThreadMode RealtimeWorkers::ThreadMode::ofCallingThread() noexcept
{
    return { readFloatingPointMode(), ThreadScheduling::ofCallingThread(), RenderDeadline::get() };
}

//==================================================================================================
RealtimeWorkers& RealtimeWorkers::getInstance()
{
    static const RenderSingleton<RealtimeWorkers> instance (
        [] { return std::unique_ptr<RealtimeWorkers> (new RealtimeWorkers()); });
    return instance.get();
}

RealtimeWorkers::RealtimeWorkers()
    : numWorkers (std::clamp (countUsableCores() - 1, 0, maxWorkers)), workersInUse (numWorkers)
{
    for (auto& scheduling : schedulingSetForWorker)
        scheduling.store (ThreadScheduling::none());
    for (int i = 0; i < numWorkers; ++i)
        workers[(size_t) i] = std::thread ([this, i] { run (i); });
}

RealtimeWorkers::~RealtimeWorkers()
{
    stopping.store (true);
    for (auto& wake : wakes)
        if (wake.asleep.exchange (false))
            wake.signal.release();
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
}

int RealtimeWorkers::countUsableCores() noexcept
{
    cpu_set_t set;
    CPU_ZERO (&set);
    int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        cores = std::max (1, CPU_COUNT (&set));
    if (const int quota = coresOfQuota(); quota > 0)
        cores = std::min (cores, quota);
    return cores;
}

void RealtimeWorkers::setWorkersInUse (int count) noexcept
{
    workersInUse.store (std::clamp (count, 0, numWorkers));
}

double RealtimeWorkers::getWorkerCpuSeconds() const noexcept
{
    double seconds = 0.0;
    for (int i = 0; i < numWorkers; ++i)
    {
        clockid_t clock;
        timespec spent {};
        auto& worker = const_cast<std::thread&> (workers[(size_t) i]);
        if (pthread_getcpuclockid (worker.native_handle(), &clock) == 0 && clock_gettime (clock, &spent) == 0)
            seconds += (double) spent.tv_sec + (double) spent.tv_nsec * 1.0e-9;
    }
    return seconds;
}

void RealtimeWorkers::takeSchedulingOf (const ThreadScheduling& renderThread) noexcept
{
    if (! renderThread.isRealtime())
    {
        // So that a render thread that becomes real-time again gives its scheduling again.
        schedulingGiven.store (ThreadScheduling::none(), std::memory_order_relaxed);
        return;
    }
    if (schedulingGiven.exchange (renderThread, std::memory_order_relaxed) == renderThread)
        return;
    sched_param parameters {};
    parameters.sched_priority = renderThread.priority;
    for (int i = 0; i < numWorkers; ++i)
        if (::pthread_setschedparam (workers[(size_t) i].native_handle(), renderThread.policy, &parameters) == 0)
        {
            // The worker's own follower takes it at its next batch, so that it knows what it has.
            schedulingSetForWorker[(size_t) i].store (renderThread, std::memory_order_relaxed);
            realtimePriority.store (true, std::memory_order_relaxed);
        }
}

//==================================================================================================
std::uint64_t RealtimeWorkers::pack (std::uint64_t generation, int count, int next) noexcept
{
    return (generation << (2 * countBits)) | ((std::uint64_t) count << countBits) | (std::uint64_t) next;
}

int RealtimeWorkers::countOf (std::uint64_t cursor) noexcept
{
    return (int) ((cursor >> countBits) & countMask);
}

int RealtimeWorkers::nextOf (std::uint64_t cursor) noexcept
{
    return (int) (cursor & countMask);
}

std::uint64_t RealtimeWorkers::generationOf (std::uint64_t cursor) noexcept
{
    return cursor >> (2 * countBits);
}

int RealtimeWorkers::claimSlot() noexcept
{
    for (int i = 0; i < maxBatches; ++i)
    {
        auto& slot = slots[(size_t) i];
        bool expected = false;
        if (! slot.taken.load (std::memory_order_relaxed)
            && slot.taken.compare_exchange_strong (expected, true, std::memory_order_acquire))
            return i;
    }
    return -1;
}

void RealtimeWorkers::publish (Slot& slot, int count, int workersWanted, bool lastOfRun) noexcept
{
    slot.lastOfRun.store (lastOfRun, std::memory_order_relaxed);
    slot.mode = ThreadMode::ofCallingThread();
    slot.finished.store (0, std::memory_order_relaxed);
    slot.workersWanted.store (workersWanted, std::memory_order_relaxed);
    const auto generation = generationOf (slot.cursor.load (std::memory_order_relaxed)) + 1;
    // Released: a worker that sees the cursor sees the tasks and the mode.
    slot.cursor.store (pack (generation, count, 0), std::memory_order_release);
}

RealtimeWorkers::Task* RealtimeWorkers::claimTask (Slot& slot, std::uint64_t generation) noexcept
{
    auto cursor = slot.cursor.load (std::memory_order_acquire);
    while (generationOf (cursor) == generation && nextOf (cursor) < countOf (cursor))
    {
        const auto taken = cursor + 1;
        if (slot.cursor.compare_exchange_weak (cursor, taken, std::memory_order_acq_rel))
            return slot.tasks[(size_t) nextOf (cursor)];
    }
    return nullptr;
}

void RealtimeWorkers::wakeFor (int tasks, int workersWanted) noexcept
{
    const int helpersWanted = std::min ({ tasks - 1, workersWanted, workersInUse.load (std::memory_order_relaxed) });
    // Against the worker's mark-then-look: either it sees the batch or this sees it asleep.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    for (int i = 0; i < helpersWanted; ++i)
        if (auto& wake = wakes[(size_t) i]; wake.asleep.load() && wake.asleep.exchange (false))
            wake.signal.release();
}

//==================================================================================================
void RealtimeWorkers::Batch::add (Task& task) noexcept
{
    if (owner != nullptr && slot < 0 && owner->workersInUse.load (std::memory_order_relaxed) > 0)
        slot = owner->claimSlot();
    if (slot < 0 || count >= maxTasks)
    {
        task.runTask();
        return;
    }
    owner->slots[(size_t) slot].tasks[(size_t) count++] = &task;
}

void RealtimeWorkers::Batch::run() noexcept
{
    if (slot < 0)
        return;

    auto& shared = owner->slots[(size_t) slot];
    if (count > 1)
    {
        owner->publish (shared, count, workersWanted, lastOfRun);
        owner->wakeFor (count, workersWanted);
    }
    else if (count == 1)
        shared.tasks[0]->runTask();

    if (count > 1)
    {
        int ranHere = 0;
        const auto generation = generationOf (shared.cursor.load (std::memory_order_relaxed));
        while (auto* task = claimTask (shared, generation))
        {
            task->runTask();
            ++ranHere;
        }
        // Whatever is left was taken by workers, which are running it now.
        owner->waitForWorkers (shared, count - ranHere);
    }

    count = 0;
    lastOfRun = false;
    shared.taken.store (false, std::memory_order_release);
    slot = -1;
}

void RealtimeWorkers::waitForWorkers (Slot& slot, int tasks) noexcept
{
    // A task that is nearly done is waited for awake; a longer one asleep, so that the wait costs
    // the core nothing (the worker that finishes a task wakes the waiter).
    constexpr int briefSpins = 256;
    int spins = 0;
    for (int done = slot.finished.load (std::memory_order_acquire); done < tasks;
         done = slot.finished.load (std::memory_order_acquire))
    {
        if (spins++ < briefSpins)
            pauseBriefly();
        else
            slot.finished.wait (done, std::memory_order_acquire);
    }
}

//==================================================================================================
void RealtimeWorkers::run (int workerIndex)
{
    pthread_setname_np (pthread_self(), threadName);
    auto idleSince = std::chrono::steady_clock::now();
    while (! stopping.load (std::memory_order_relaxed))
    {
        bool rest = false;
        if (workerIndex < workersInUse.load (std::memory_order_relaxed) && runPublishedTasks (workerIndex, rest))
        {
            // After the last batch of a block nothing follows soon: looking on would only burn the core.
            idleSince = std::chrono::steady_clock::now() - (rest ? spinTime : std::chrono::microseconds (0));
            continue;
        }
        if (std::chrono::steady_clock::now() - idleSince < spinTime)
        {
            pauseBriefly();
            continue;
        }

        sleep (workerIndex);
        idleSince = std::chrono::steady_clock::now();
    }
}

void RealtimeWorkers::sleep (int workerIndex)
{
    auto& wake = wakes[(size_t) workerIndex];
    // Marked before the last look, so that a batch published meanwhile wakes this worker.
    wake.asleep.store (true);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    bool rest = false;
    const bool work = stopping.load() || (workerIndex < workersInUse.load() && runPublishedTasks (workerIndex, rest));
    // A waker that took the mark has released the signal, or will: it is taken here, so that the
    // semaphore never holds more than one.
    if (! work || ! wake.asleep.exchange (false))
        wake.signal.acquire();
}

bool RealtimeWorkers::runPublishedTasks (int workerIndex, bool& rest) noexcept
{
    bool ranAny = false;
    for (auto& slot : slots)
    {
        if (! slot.taken.load (std::memory_order_relaxed))
            continue;
        const auto cursor = slot.cursor.load (std::memory_order_acquire);
        if (nextOf (cursor) >= countOf (cursor) || workerIndex >= slot.workersWanted.load (std::memory_order_relaxed))
            continue;
        // Read before the tasks: once they are done the slot may carry the next batch.
        rest = rest || slot.lastOfRun.load (std::memory_order_relaxed);
        runTasksOf (slot, workerIndex, generationOf (cursor));
        ranAny = true;
    }
    return ranAny;
}

void RealtimeWorkers::followScheduling (int workerIndex, const ThreadScheduling& wanted) noexcept
{
    auto& scheduling = workerScheduling[(size_t) workerIndex];
    // What takeSchedulingOf set for this worker meanwhile, so that its follower knows what it has.
    const auto setMeanwhile =
        schedulingSetForWorker[(size_t) workerIndex].exchange (ThreadScheduling::none(), std::memory_order_relaxed);
    if (setMeanwhile != ThreadScheduling::none())
        scheduling.adopt (setMeanwhile);
    scheduling.follow (wanted);
    // A worker that leaves the scheduling it was given must be given it again. Only that change is
    // written, so that the workers do not write the shared record with every batch.
    if (const auto given = schedulingGiven.load (std::memory_order_relaxed);
        given != ThreadScheduling::none() && wanted != given)
        schedulingGiven.store (ThreadScheduling::none(), std::memory_order_relaxed);
    if (scheduling.hasBeenRealtime())
        realtimePriority.store (true, std::memory_order_relaxed);
}

void RealtimeWorkers::runTasksOf (Slot& slot, int workerIndex, std::uint64_t generation) noexcept
{
    const RealtimeThread::Scope realtime;
    const auto ownMode = readFloatingPointMode();
    auto deadline = RenderDeadline::none();
    bool modeTaken = false;
    // The batch's own tasks only: once they are done the caller may publish the next batch in the
    // slot, with a mode and a choice of workers of its own, which the next look takes.
    while (auto* task = claimTask (slot, generation))
    {
        if (! modeTaken)
        {
            // Read after the claim, which acquired what the batch's publication released.
            const auto mode = slot.mode;
            followScheduling (workerIndex, mode.scheduling);
            writeFloatingPointMode (mode.floatingPoint);
            deadline = mode.deadline;
            modeTaken = true;
        }
        const RenderDeadline::Scope batchDeadline (deadline);
        task->runTask();
        tasksRunByWorkers.fetch_add (1, std::memory_order_relaxed);
        slot.finished.fetch_add (1, std::memory_order_acq_rel);
        slot.finished.notify_one();
    }
    if (modeTaken)
        writeFloatingPointMode (ownMode);
}

} // namespace qfl
