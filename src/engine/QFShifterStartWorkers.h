#pragma once

#include "core/qfl/BoundedQueue.h"
#include "core/qfl/ThreadScheduling.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>

class QFSamplerVoiceMPEBackendRepitching;

/** The process's threads that start shifted notes: a shifter's start (priming at the note's ratios
    and dropping the start delay, a few milliseconds) runs here instead of on the audio thread. The
    audio thread hands a start over through a preallocated lock-free queue and a semaphore, neither
    of which locks or allocates. A worker runs a start one step below the scheduling of the thread
    that handed it over: at a real-time priority where the audio thread has one, so that a chord's
    starts are ready within their lateness on a busy machine, yet below the audio thread and its
    render helpers, which it lifts to the audio thread's scheduling before it runs a start. */
class QFShifterStartWorkers
{
public:
    /** A chord's starts run side by side, one a worker, so that most of them are ready within the
        note's lateness: a core for each of those the process may use beyond the audio thread and
        the render helpers (qfl::RealtimeWorkers), at least two and at most maxWorkers. */
    static constexpr int minWorkers = 2;
    static constexpr int maxWorkers = 16;
    /** How many workers start notes beside renderHelpers helpers on usableCores cores. Each
        helper needs a core the moment a block's batch wakes it: with every core taken by starts
        (of a lower priority), the helpers of a chord's first block were seen to join milliseconds
        late. */
    static int countWorkers (int usableCores, int renderHelpers) noexcept;
    /** More than the streams that may start at once (a full queue leaves the start for the next block). */
    static constexpr size_t queueCapacity = 256;

    struct Job
    {
        QFSamplerVoiceMPEBackendRepitching* source;
        std::uint64_t ticket;
        /** The scheduling of the thread that handed the start over. */
        qfl::ThreadScheduling scheduling;
    };

    /** Made on first use, which is off the audio thread (when a source prepares its resources); left
        to the system when the process exits while an instance lives (qfl::RenderSingleton). */
    static QFShifterStartWorkers& getInstance();
    ~QFShifterStartWorkers();

    /** Audio thread, lock-free: false when the queue is full. */
    bool submit (Job job) noexcept;

    /** Message thread, before a sound's data goes: returns once every start that was running when
        it was called has ended. A start withdrawn meanwhile may still be finishing its last pull
        from the sound; later starts of stopped notes touch nothing. Returns at once when no worker
        was ever made. */
    static void waitForRunningStarts() noexcept;

    /** For tests and diagnostics: while set, the workers take no start, as when they are all busy. */
    void setPaused (bool shouldPause) noexcept { paused.store (shouldPause, std::memory_order_release); }

private:
    QFShifterStartWorkers();
    void run (size_t index);
    void waitForRunning() const noexcept;
    void waitWhilePaused() const noexcept;

    qfl::BoundedQueue<Job> queue { queueCapacity };
    std::counting_semaphore<> wake { 0 };
    std::atomic<bool> stopping { false };
    std::atomic<bool> paused { false };
    const int numWorkers;
    /** Per worker: odd while it runs a job. */
    std::array<std::atomic<std::uint64_t>, maxWorkers> progress {};
    std::array<std::thread, maxWorkers> workers;

    static inline std::atomic<QFShifterStartWorkers*> made { nullptr };
};
