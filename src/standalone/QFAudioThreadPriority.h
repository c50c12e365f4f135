#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** Gives the audio device's thread of the stand-alone program a real-time priority where the
    system grants one, as a JACK server gives its clients' threads. JUCE's ALSA device runs its
    thread at an ordinary priority, and a busy machine then makes blocks late; the render helpers
    follow the thread they help, so they rise with it. JACK's threads are left as JACK sets them.

    The thread raises itself with its first callback after a start (later callbacks test one flag);
    a refusal is said once in the program's log, by the message thread, which looks for the outcome
    of a start until it comes. */
class QFAudioThreadPriority : private juce::Timer
{
public:
    /** SCHED_FIFO at this priority, or at RLIMIT_RTPRIO where that is lower but above 0. */
    static constexpr int priority = 10;
    /** The device type whose threads are not ours to change. */
    static constexpr const char* jackTypeName = "JACK";
    /** How often the message thread looks for the outcome of a start until it has it. */
    static constexpr int outcomePollMs = 100;
    /** How the log line of a refusal starts. */
    static constexpr const char* refusalMessage = "The audio thread plays at an ordinary priority";

    QFAudioThreadPriority() = default;

    /** The thread that starts the device (the message thread), before its first callback. */
    void deviceAboutToStart (const juce::AudioIODevice& device);
    /** The device's thread, at the start of each callback: raises it on the first after a start. */
    void audioCallbackStarting() noexcept
    {
        if (raiseWanted.load (std::memory_order_relaxed) && raiseWanted.exchange (false, std::memory_order_relaxed))
            raiseCallingThread();
    }

    /** Message thread: true until the outcome of the last start has been taken up (and a refusal
        said). For tests and diagnostics. */
    bool isAwaitingOutcome() const noexcept { return isTimerRunning(); }

private:
    /** What a refused thread leaves for the message thread (an error of 0: nothing refused). */
    struct Refusal
    {
        int error = 0;
        int limit = 0;
    };

    void raiseCallingThread() noexcept;
    void timerCallback() override;
    /** Message thread: says the outcome's refusal unless one was said before; true once the
        outcome of the last start was there. */
    bool takeOutcome();
    /** The log line for a refusal with the system's error number and the process's limit. */
    static juce::String describeRefusal (int error, int limit);

    std::atomic<bool> raiseWanted { false };
    std::atomic<bool> outcomeReady { false };
    std::atomic<Refusal> refusal {};
    bool refusalSaid = false;

    JUCE_DECLARE_NON_COPYABLE (QFAudioThreadPriority)
};
