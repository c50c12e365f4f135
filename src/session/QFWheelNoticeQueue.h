#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** Wheel moves seen on the audio thread on their way to the message thread. The audio thread writes
    them into a queue allocated up front, without a lock, and a timer on the message thread hands
    them on: the audio thread neither allocates, nor posts a message, nor waits. One thread writes
    at a time.

    When the queue is full, each wheel's newest move waits beside it and is handed on after the
    queued ones, so a listener always ends on the wheel's latest value. */
class QFWheelNoticeQueue : private juce::Timer
{
public:
    struct Notice
    {
        bool pitch = false;
        int value = 0;
    };
    using Delivery = std::function<void (const Notice&)>;

    /** How often the message thread looks for moves: often enough for a wheel to follow smoothly. */
    static constexpr int deliveryIntervalMs = 30;

    /** Holds capacity - 1 moves in the queue. Message thread. */
    QFWheelNoticeQueue (int capacity, Delivery deliver);
    ~QFWheelNoticeQueue() override;

    /** The writing thread. */
    void push (Notice notice) noexcept;
    /** Message thread: hands on every move written so far, in order. */
    void deliverPending();

private:
    static constexpr int noMove = -1;

    void timerCallback() override { deliverPending(); }
    void deliverLatestBesideTheQueue();

    Delivery delivery;
    juce::AbstractFifo fifo;
    std::vector<Notice> notices;
    // The newest move of the mod wheel [0] and the pitch wheel [1] that found the queue full.
    std::array<std::atomic<int>, 2> latestBeside { noMove, noMove };
    bool delivering = false;

    JUCE_DECLARE_NON_COPYABLE (QFWheelNoticeQueue)
};
