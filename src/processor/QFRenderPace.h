#pragma once

#include <atomic>
#include <chrono>

/** Tells from the times at which the blocks arrive whether the host renders faster than real time
    without saying so, so that such a render can be made exact as an announced offline one is.

    An audio device runs ahead of the clock by no more than its buffers: a few hundred
    milliseconds with anticipative hosts, large device buffers or blocks that come two or three at
    once. The lead is the audio rendered less the time that passed meanwhile; a host whose lead
    grows past aheadLimitSeconds renders ahead of the clock (a bounce). A late block (a loaded
    machine, a gap in the calls) never leaves a debt to be made up first: the lead stays at zero or
    above, so a bounce is seen as soon after such a block as after any other. A device that makes up
    for late blocks by rendering the next ones at once adds no more than its buffer to the lead.
    Every block also takes driftAllowance of its duration off the lead, so that a device clock a
    little faster than the steady clock never adds up to one.

    Ahead of the clock, the host is back at a device's pace when, over pacedWindowSeconds of audio,
    the blocks took as long as the audio lasts (within paceTolerance) and the host spent at least
    minHostShare of that audio's duration between the blocks: this instance's own waits, which an
    offline render allows, make a render slow but leave the host no time between the blocks.

    Audio thread, except reset, which takes effect at the next block; allocates nothing. */
class QFRenderPace
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr double aheadLimitSeconds = 0.75;
    static constexpr double driftAllowance = 0.01;
    static constexpr double pacedWindowSeconds = 0.5;
    static constexpr double paceTolerance = 0.1;
    static constexpr double minHostShare = 0.1;

    /** Any thread: the next block starts a new render at the rate (after prepare). */
    void reset (double sampleRate) noexcept;

    /** Audio thread, at the start of a block of numSamples: true while the host renders ahead of
        the clock. */
    bool blockBegins (Clock::time_point now, int numSamples) noexcept;
    /** Audio thread, when the block is rendered. */
    void blockEnds (Clock::time_point now) noexcept;

    bool rendersAhead() const noexcept { return ahead; }
    /** How far the host renders ahead of the clock, as measured. */
    double getLeadSeconds() const noexcept { return lead; }

private:
    /** What the blocks since the host was seen ahead took. */
    struct PaceWindow
    {
        double audio = 0.0, wall = 0.0, own = 0.0;
    };

    void startAfresh() noexcept;
    void followLead (double audio, double wall) noexcept;
    void watchForDevicePace (double audio, double wall, double own) noexcept;

    std::atomic<double> pendingRate { 0.0 };
    std::atomic<bool> resetPending { true };

    double sampleRate = 44100.0;
    bool hasPreviousBlock = false;
    Clock::time_point previousBegin, previousEnd;
    double previousAudio = 0.0;
    double lead = 0.0;
    bool ahead = false;
    PaceWindow window;
};
