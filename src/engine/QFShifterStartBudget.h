#pragma once

#include <chrono>

/** Decides whether a shifted note's start (priming its shifter and dropping the shifter's start
    delay: about a millisecond) is made within the block being rendered, so that the note sounds
    on its note-on sample, or left to the start workers' own pace, so that the note sounds a block
    late.

    Offline every start is made in its block. In real time a start is made in its block while the
    time the block has taken so far, with the starts admitted to it and one more at the cost starts
    have lately taken, shared among the render helpers that make them beside the notes' chunks
    (qfl::RealtimeWorkers), stays within what blockShare of the block's length leaves beside the
    shifted notes' own share of the helpers (QFShiftedStreamBudget::getHelperLoad): a chord starts
    on time, and only the part of a burst beyond that waits. The cost is the CPU time of the starts,
    measured on whichever thread made them, so that a thread that was kept waiting for a core does
    not make starts look dearer than they are.

    The block is the calling thread's: a render sets it with a Block scope, and a thread outside
    one makes no start in its block in real time. */
class QFShifterStartBudget
{
public:
    /** The share of a block's length that its starts and the shifted notes' chunks together may
        fill on each render helper; the rest is left for the block's other work. */
    static constexpr double blockShare = 0.6;
    /** What a start is taken to cost before one has been measured (a start at 48 kHz costs about
        0.3 to 1.2 ms). */
    static constexpr double assumedStartSeconds = 0.002;
    /** How much of the cost estimate a new measurement replaces. */
    static constexpr double costWeight = 0.125;

    /** While it lives, the calling thread renders a block of numSamples at sampleRate, which
        began when the scope was made. Nests: the inner block ends with its scope. */
    class Block
    {
    public:
        Block (int numSamples, double sampleRate) noexcept;
        ~Block();

    private:
        const std::chrono::steady_clock::time_point outerBegan;
        const double outerSeconds;
        const double outerAdmitted;

        Block (const Block&) = delete;
        Block& operator= (const Block&) = delete;
    };

    /** Audio thread: true when a start is made in the calling thread's block (which then counts
        it); offline always. */
    static bool startsInBlock (bool offline) noexcept;
    /** For tests and diagnostics: while set, no block has time for a start in real time, as when a
        burst of notes has taken it, so that every start goes to the start workers. */
    static void setBlocksFullForTests (bool full) noexcept;

    /** Runs a start (on any thread) and takes its CPU time into the cost estimate. */
    template <typename Start>
    static void measure (Start&& start) noexcept
    {
        const auto began = threadCpuSeconds();
        start();
        noteStartCost (threadCpuSeconds() - began);
    }

    /** The cost a start is expected to take, in seconds of CPU time. */
    static double getExpectedStartSeconds() noexcept;
    /** Audio thread: the starts admitted to the calling thread's block so far, as cores over the
        block's time (0 outside a block). */
    static double getAdmittedLoad() noexcept;

    QFShifterStartBudget() = delete;

private:
    static double threadCpuSeconds() noexcept;
    static void noteStartCost (double seconds) noexcept;
};
