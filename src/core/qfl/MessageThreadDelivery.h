#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace qfl
{

/** Runs a callback on the message thread some time after trigger() was called on any thread.

    Triggering is real-time safe: it allocates nothing, takes no lock and never posts to the
    framework's message queue (whose post takes the queue's lock and may allocate). It marks the
    delivery pending and links it into the process's queue of pending deliveries, which the message
    thread empties every deliveryIntervalMs from a timer that runs while any delivery exists; the
    callbacks run in the order their deliveries were triggered. Triggers that come while a delivery
    is pending merge into it; one that comes while its callback runs makes it pending again.

    cancel() and the destructor withdraw a pending delivery and, when another thread is delivering
    at that moment, wait until it has finished, so that the owner may be destroyed on any thread:
    the host's, while the plug-in's own message thread runs beside it. Called from inside its own
    delivery, cancel() returns at once and the callback sees that it was cancelled through the flag
    it is given. A delivery is made (and destroyed) off the audio thread. */
class MessageThreadDelivery
{
public:
    /** The callback gets a flag that turns false when a listener it calls cancels the delivery
        (or destroys its owner); it must then stop touching its owner. */
    using Callback = std::function<void (const std::atomic<bool>& stillOpen)>;

    /** How often the message thread takes the pending deliveries: well within a frame of the
        editor, seldom enough to cost nothing noticeable. */
    static constexpr int deliveryIntervalMs = 5;

    explicit MessageThreadDelivery (Callback callback);
    ~MessageThreadDelivery();

    /** Any thread, the audio thread included. */
    void trigger() noexcept;
    /** Any thread: no delivery runs after this returns (except the one that called it). */
    void cancel();

    /** Message thread: runs the deliveries pending now, in the order they were triggered, without
        waiting for the timer; returns how many callbacks it ran. */
    static int deliverPending();

private:
    class Mailbox;

    juce::ReferenceCountedObjectPtr<Mailbox> mailbox;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadDelivery)
};

} // namespace qfl
