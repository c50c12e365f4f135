#pragma once

#include "core/qfl/RenderDeadline.h"

#include <chrono>

/** Decides whether a shifted note's start (priming its shifter and dropping the shifter's start
    delay: about a millisecond) is made within the block being rendered, so that the note sounds
    on its note-on sample, or left to the start workers' own pace, so that the note sounds a block
    late.

    Offline every start is made in its block. In real time a start is made in its block while the
    time the block has taken so far, with the starts admitted to it and one more at the cost starts
    of its quality have lately taken, shared among the render helpers that make them beside the
    notes' chunks (qfl::RealtimeWorkers), stays within what blockShare of the block's length leaves
    beside the shifted notes' own share of the helpers (QFShiftedStreamBudget::getHelperLoad): a
    chord starts on time, and only the part of a burst beyond that waits. The cost is the CPU time
    of the starts, measured on whichever thread made them, so that a thread that was kept waiting
    for a core does not make starts look dearer than they are; and it is kept for each shifter
    quality, since a fine start costs several times a fast one and a chord's starts mix the two.

    The block is the calling thread's: a render sets it with a Block scope, and a thread outside
    one makes no start in its block in real time. */
class QFShifterStartBudget
{
public:
    /** The share of a block's length that its starts and the shifted notes' chunks together may
        fill on each render helper; the rest is left for the block's other work. */
    static constexpr double blockShare = 0.6;
    /** What a start of each quality is taken to cost before one has been measured: a little above
        what they cost on the machines measured (at 48 kHz, about 1 to 3 ms for a fine start, 0.3 to
        2 ms for a fast one). */
    static constexpr double assumedFineStartSeconds = 0.002;
    static constexpr double assumedFastStartSeconds = 0.001;
    /** How much of the cost estimate a new measurement replaces. */
    static constexpr double costWeight = 0.125;

    /** While it lives, the calling thread renders a block of numSamples at sampleRate, which
        began when the scope was made. Nests: the inner block ends with its scope. The block's
        render deadline (qfl::RenderDeadline) for the work the shifters may put off is where the
        share of it that its shifted work may fill ends (blockShare). */
    class Block
    {
    public:
        Block (int numSamples, double sampleRate) noexcept;
        ~Block();

    private:
        const std::chrono::steady_clock::time_point outerBegan;
        const double outerSeconds;
        const double outerAdmitted;
        const qfl::RenderDeadline::Scope deadline;

        Block (const Block&) = delete;
        Block& operator= (const Block&) = delete;
    };

    /** Audio thread: true when a start through the shifter quality (the kit's ztxQualityFine or
        ztxQualityFast) is made in the calling thread's block, which then counts it; offline
        always. */
    static bool startsInBlock (bool offline, int quality) noexcept;
    /** For tests and diagnostics: while set, no block has time for a start in real time, as when a
        burst of notes has taken it, so that every start goes to the start workers. */
    static void setBlocksFullForTests (bool full) noexcept;

    /** Runs a start through the shifter quality (on any thread) and takes its CPU time into that
        quality's cost estimate. */
    template <typename Start>
    static void measure (int quality, Start&& start) noexcept
    {
        const auto began = threadCpuSeconds();
        start();
        noteStartCost (quality, threadCpuSeconds() - began);
    }

    /** The calling thread's CPU time so far, in seconds: the clock starts are measured on. */
    static double threadCpuSeconds() noexcept;
    /** The cost a start through the shifter quality is expected to take, in seconds of CPU time. */
    static double getExpectedStartSeconds (int quality) noexcept;
    /** Audio thread: the starts admitted to the calling thread's block so far, as cores over the
        block's time (0 outside a block). */
    static double getAdmittedLoad() noexcept;
    /** The length of the calling thread's block in seconds; 0 outside a block. */
    static double getBlockSeconds() noexcept;

    QFShifterStartBudget() = delete;

private:
    static void noteStartCost (int quality, double seconds) noexcept;
};
