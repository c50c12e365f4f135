#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace qfl
{

/** Runs a callback on the message thread some time after trigger() was called on any thread.

    Triggers that come while a delivery is pending merge into it; triggering allocates nothing (one
    message object is posted again and again). cancel() and the destructor withdraw a pending
    delivery and, when another thread is delivering at that moment, wait until it has finished, so
    that the owner may be destroyed on any thread: the host's, while the plug-in's own message thread
    runs beside it. Called from inside its own delivery, cancel() returns at once and the callback
    sees that it was cancelled through the flag it is given. */
class MessageThreadDelivery
{
public:
    /** The callback gets a flag that turns false when a listener it calls cancels the delivery
        (or destroys its owner); it must then stop touching its owner. */
    using Callback = std::function<void (const std::atomic<bool>& stillOpen)>;

    explicit MessageThreadDelivery (Callback callback);
    ~MessageThreadDelivery();

    /** Any thread. */
    void trigger() noexcept;
    /** Any thread: no delivery runs after this returns (except the one that called it). */
    void cancel();

private:
    class Mailbox;
    juce::ReferenceCountedObjectPtr<Mailbox> mailbox;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadDelivery)
};

} // namespace qfl
