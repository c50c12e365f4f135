/*
 * Compares the audio rendered with the time that passed to decide whether the host runs ahead of
 * the clock. A block is judged when the next one begins, since its wall time is known only then;
 * blockEnds marks off the instance's own share. A reset leaves a rate and a flag for the next
 * blockBegins to take up.
 */
#include "processor/QFRenderPace.h"

#include <algorithm>

namespace
{
double secondsBetween (QFRenderPace::Clock::time_point from, QFRenderPace::Clock::time_point to) noexcept
{
    return std::chrono::duration<double> (to - from).count();
}
} // namespace

void QFRenderPace::reset (double newSampleRate) noexcept
{
    pendingRate.store (newSampleRate, std::memory_order_relaxed);
    // Stored after the rate, with release, so the block that sees the flag also sees the rate.
    resetPending.store (true, std::memory_order_release);
}

bool QFRenderPace::blockBegins (Clock::time_point now, int numSamples) noexcept
{
    if (resetPending.exchange (false, std::memory_order_acquire))
    {
        if (const auto rate = pendingRate.load (std::memory_order_relaxed); rate > 0.0)
            sampleRate = rate;
        hasPreviousBlock = false;
        ahead = false;
        startAfresh();
    }

    if (hasPreviousBlock)
    {
        const auto wall = secondsBetween (previousBegin, now);
        const auto own = std::clamp (secondsBetween (previousBegin, previousEnd), 0.0, wall);
        followLead (previousAudio, wall);
        if (ahead)
            watchForDevicePace (previousAudio, wall, own);
        else if (lead > aheadLimitSeconds)
        {
            ahead = true;
            window = {};
        }
    }

    hasPreviousBlock = true;
    previousBegin = previousEnd = now;
    previousAudio = numSamples / sampleRate;
    return ahead;
}

void QFRenderPace::blockEnds (Clock::time_point now) noexcept
{
    previousEnd = now;
}

void QFRenderPace::startAfresh() noexcept
{
    lead = 0.0;
    window = {};
}

void QFRenderPace::followLead (double audio, double wall) noexcept
{
    // A 512-sample block at 48 kHz adds about 10.56 ms when no time passes, so 72 of them cross
    // the 0.75 s limit.
    lead = std::max (0.0, lead + audio * (1.0 - driftAllowance) - wall);
}

void QFRenderPace::watchForDevicePace (double audio, double wall, double own) noexcept
{
    window.audio += audio;
    window.wall += wall;
    window.own += own;
    if (window.audio < pacedWindowSeconds)
        return;

    // For 0.5 s of audio this asks for 0.45 s of wall time, with 0.05 s of it outside the blocks.
    const bool atDevicePace =
        window.wall >= (1.0 - paceTolerance) * window.audio && window.wall - window.own >= minHostShare * window.audio;
    if (atDevicePace)
    {
        ahead = false;
        startAfresh();
    }
    window = {};
}
