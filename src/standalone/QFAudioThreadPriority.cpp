/*
 * Passes the result of a priority raise from the device's thread to the message thread without a
 * lock. A start arms one flag, the first callback makes the attempt and publishes its outcome, and
 * a timer polls until it has collected it.
 */
#include "standalone/QFAudioThreadPriority.h"

#include "core/qfl/RealtimePriority.h"

#include <cstring>

void QFAudioThreadPriority::deviceAboutToStart (const juce::AudioIODevice& device)
{
    const bool ours = device.getTypeName() != jackTypeName;
    raiseWanted.store (ours, std::memory_order_relaxed);
    if (ours)
    {
        startTimer (outcomePollMs);
        return;
    }
    // No outcome comes from JACK's thread: only one an earlier device may have left.
    takeOutcome();
    stopTimer();
}

void QFAudioThreadPriority::raiseCallingThread() noexcept
{
    static_assert (std::atomic<Refusal>::is_always_lock_free);
    const auto result = qfl::RealtimePriority::raiseCallingThread (priority);
    if (result.outcome == qfl::RealtimePriority::Outcome::refused)
        refusal.store ({ result.error, result.limit }, std::memory_order_relaxed);
    // The release pairs with the acquire in takeOutcome(), so a reader that sees the flag also
    // sees the refusal stored before it.
    outcomeReady.store (true, std::memory_order_release);
}

void QFAudioThreadPriority::timerCallback()
{
    if (takeOutcome())
        stopTimer();
}

bool QFAudioThreadPriority::takeOutcome()
{
    if (! outcomeReady.exchange (false, std::memory_order_acquire))
        return false;

    // Swapping in an empty refusal keeps an old error from being taken for the outcome of a later
    // start that succeeds.
    const auto taken = refusal.exchange ({}, std::memory_order_relaxed);
    if (taken.error != 0 && ! refusalSaid)
    {
        refusalSaid = true;
        juce::Logger::writeToLog (describeRefusal (taken.error, taken.limit));
    }
    return true;
}

juce::String QFAudioThreadPriority::describeRefusal (int error, int limit)
{
    return juce::String (refusalMessage) + ": the system refused SCHED_FIFO " + juce::String (priority) + " ("
           + std::strerror (error) + ", RLIMIT_RTPRIO " + juce::String (limit)
           + "), so blocks may come late on a busy machine.";
}
