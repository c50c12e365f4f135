#pragma once

#include "core/qfl/RenderDeadline.h"
#include "core/qfl/ThreadScheduling.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <semaphore>
#include <thread>

namespace qfl
{

/** The process's helpers of the render threads: worker threads that run, beside a render thread,
    the costly pieces of work it splits its block into (the voices of a synthesiser that play
    through a pitch shifter), so that one block's work spreads over several cores.

    A render thread collects its tasks in a Batch and runs it: the batch is published to the
    workers, the render thread takes tasks too, and it waits only for the tasks a worker has
    already taken; what nobody took it runs itself. Neither collecting, publishing nor waiting
    locks or allocates: the batches are slots of this object, claimed and released with atomics,
    and a worker that sleeps is woken through a semaphore. A batch's tasks may run on any thread,
    in any order and at once, so a task must touch only what is its own; what the tasks made is
    combined by the render thread after run returns, in an order of its own choosing, so that the
    result is the same whichever thread ran which task.

    A worker runs a task with the render thread's floating-point mode (its denormal flags), its
    render deadline (RenderDeadline) and at its scheduling policy and priority (a real-time
    priority where the render thread has one, as an audio device's thread has it), and as a
    real-time thread for RealtimeThread. There are as
    many workers as the cores the process may run on, but one, at most maxWorkers. */
class RealtimeWorkers
{
public:
    static constexpr int maxWorkers = 8;
    /** The most tasks of one batch: every voice of a synthesiser's layers, which render in one
        batch. A task beyond them runs at once on the thread that adds it, before the others. */
    static constexpr int maxTasks = 512;
    /** The most batches published at once: one for each render thread of the process. */
    static constexpr int maxBatches = 32;
    /** A worker that has run a task looks for the next one this long before it sleeps: the batches
        of one block follow each other closely, and a sleeping worker wakes late. After a batch
        marked as the last of its run (the block's) it sleeps at once. */
    static constexpr std::chrono::microseconds spinTime { 20 };
    /** The name the system shows for each worker thread. */
    static constexpr const char* threadName = "Render helper";

    /** One piece of a render thread's work. */
    class Task
    {
    public:
        /** Any thread, at most once per time it was added to a batch. */
        virtual void runTask() noexcept = 0;

    protected:
        virtual ~Task() = default;
    };

    /** The tasks of one render thread's piece of work, run with run. A batch holds a slot of the
        workers from its first task to the end of run (or its destruction); without a free slot, or
        once maxTasks are added, add runs the task at once on the calling thread. */
    class Batch
    {
    public:
        /** Null workers: every task runs at once on the calling thread. */
        explicit Batch (RealtimeWorkers* workers) noexcept : owner (workers) {}
        ~Batch() { run(); }

        /** Calling thread: the task runs before run returns, here or on a worker. */
        void add (Task& task) noexcept;
        /** Calling thread, before run: at most count workers help with this batch (the first
            count of them), where fewer would do: each helper costs time in waiting for the
            others. */
        void limitWorkers (int count) noexcept { workersWanted = count; }
        /** Calling thread, before run: no batch of this thread follows soon (the block ends), so
            the workers sleep once it is done instead of looking for the next one. */
        void markLastOfRun() noexcept { lastOfRun = true; }
        /** Calling thread: runs every task added since the last run and returns once all of them
            have run. Locks nothing, allocates nothing, and waits only for tasks that a worker has
            taken: briefly awake, then asleep until the worker that ran the last of them wakes it,
            so that a long task costs the waiting core nothing. */
        void run() noexcept;

    private:
        RealtimeWorkers* const owner;
        int slot = -1;
        int count = 0;
        int workersWanted = maxWorkers;
        bool lastOfRun = false;

        Batch (const Batch&) = delete;
        Batch& operator= (const Batch&) = delete;
    };

    /** Made on first use, which must be off any real-time thread (it starts the workers); left to
        the system when the process exits while an instance lives (RenderSingleton). */
    static RealtimeWorkers& getInstance();
    ~RealtimeWorkers();

    /** The CPUs the process may run on: its affinity mask, within its control group's quota. */
    static int countUsableCores() noexcept;

    int getNumWorkers() const noexcept { return numWorkers; }
    /** How many threads render one batch at once: the workers in use and the calling thread. */
    int getNumHelpers() const noexcept { return workersInUse.load (std::memory_order_relaxed) + 1; }

    /** For tests and diagnostics: only the first count workers take tasks (0: every batch runs on
        the thread that runs it). */
    void setWorkersInUse (int count) noexcept;
    /** Tasks that workers ran, since the process started. */
    long getNumTasksRunByWorkers() const noexcept { return tasksRunByWorkers.load (std::memory_order_relaxed); }
    /** The CPU time the workers have used, since they started (spinning for tasks included). */
    double getWorkerCpuSeconds() const noexcept;
    /** True once a worker has taken a real-time priority from a render thread. */
    bool haveRealtimePriority() const noexcept { return realtimePriority.load (std::memory_order_relaxed); }

    /** Off the render threads, for a thread that is about to run just below a render thread (a
        start worker of the shifters): where that render thread's scheduling is a real-time one,
        the workers take it now instead of with their first task of its batches. A worker that
        still ran as an ordinary thread when that first batch came would not find a core while the
        lower real-time threads held the others, and the render thread would do the batch alone.
        One system call per worker when the scheduling differs from the last one given so. */
    void takeSchedulingOf (const ThreadScheduling& renderThread) noexcept;

private:
    /** The calling thread's floating-point control register, scheduling and render deadline. */
    struct ThreadMode
    {
        std::intptr_t floatingPoint = 0;
        ThreadScheduling scheduling;
        std::chrono::steady_clock::time_point deadline = RenderDeadline::none();

        static ThreadMode ofCallingThread() noexcept;
    };

    struct Slot
    {
        std::atomic<bool> taken { false };
        /** The batch's generation, its task count and the next task to take, in one word, so that a
            worker claims a task of the generation it saw or none. */
        std::atomic<std::uint64_t> cursor { 0 };
        std::atomic<int> finished { 0 };
        /** Workers of this index and above leave the batch alone. */
        std::atomic<int> workersWanted { maxWorkers };
        std::atomic<bool> lastOfRun { false };
        ThreadMode mode;
        std::array<Task*, maxTasks> tasks {};
    };

    RealtimeWorkers();
    static std::uint64_t pack (std::uint64_t generation, int count, int next) noexcept;
    static int countOf (std::uint64_t cursor) noexcept;
    static int nextOf (std::uint64_t cursor) noexcept;
    static std::uint64_t generationOf (std::uint64_t cursor) noexcept;

    int claimSlot() noexcept;
    void publish (Slot& slot, int count, int workersWanted, bool lastOfRun) noexcept;
    /** Takes the slot's next task of the batch of generation; null when none is left, or when the
        slot carries a later batch by now. */
    static Task* claimTask (Slot& slot, std::uint64_t generation) noexcept;
    /** Runs the tasks of every published batch the calling worker can take; false when none.
        rest tells whether one of them was the last of its run. */
    bool runPublishedTasks (int workerIndex, bool& rest) noexcept;
    /** Runs tasks of the slot's batch of generation, in the mode of that batch, until none is left. */
    void runTasksOf (Slot& slot, int workerIndex, std::uint64_t generation) noexcept;
    /** Calling thread of a batch: returns once the workers have run the tasks they took. */
    static void waitForWorkers (Slot& slot, int tasks) noexcept;
    /** Worker: takes the scheduling of the batch it helps with. */
    void followScheduling (int workerIndex, const ThreadScheduling& wanted) noexcept;
    /** Wakes the first workers that the tasks want, of those asleep. */
    void wakeFor (int tasks, int workersWanted) noexcept;
    /** Worker: sleeps until woken, unless a batch or the end came meanwhile. */
    void sleep (int workerIndex);
    void run (int workerIndex);

    const int numWorkers;
    std::atomic<int> workersInUse;
    std::array<Slot, maxBatches> slots;
    /** Per worker, so that a batch wakes the workers it wants. */
    struct Wake
    {
        std::atomic<bool> asleep { false };
        std::binary_semaphore signal { 0 };
    };
    std::array<Wake, maxWorkers> wakes;
    std::atomic<bool> stopping { false };
    std::atomic<long> tasksRunByWorkers { 0 };
    std::atomic<bool> realtimePriority { false };
    /** The real-time scheduling last given to the workers by takeSchedulingOf, or none once a
        worker has followed another. */
    std::atomic<ThreadScheduling> schedulingGiven { ThreadScheduling::none() };
    /** Per worker, touched only by that worker: the scheduling it runs with now. */
    std::array<SchedulingFollower, maxWorkers> workerScheduling {};
    /** Per worker: a scheduling takeSchedulingOf has set for it since it last looked, or none. */
    std::array<std::atomic<ThreadScheduling>, maxWorkers> schedulingSetForWorker;
    std::array<std::thread, maxWorkers> workers;
};

} // namespace qfl
