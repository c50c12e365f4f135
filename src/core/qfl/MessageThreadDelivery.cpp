#include "core/qfl/MessageThreadDelivery.h"

#include <mutex>
#include <thread>
#include <type_traits>

namespace qfl
{
namespace
{
/** A mailbox's place in the queue of pending deliveries. Its thread writes it before linking the
    mailbox in; the message thread reads and rewrites it once it has taken the mailbox, before the
    mailbox can be linked in again. */
struct Link
{
    Link* next = nullptr;
};

/** The process's pending deliveries. Any thread links a mailbox in with a compare-and-swap, without
    a lock or an allocation; the message thread takes all that were linked at once and hands them
    out oldest first, behind those it took before and has not handed out yet (a callback may run a
    nested message loop that takes more). Constant-initialised and trivially destructible, so that
    no exit handler frees it while an audio thread may still link into it. */
class PendingQueue
{
public:
    void link (Link& mailbox) noexcept
    {
        auto* top = newest.load (std::memory_order_relaxed);
        do
            mailbox.next = top;
        while (! newest.compare_exchange_weak (top, &mailbox, std::memory_order_release, std::memory_order_relaxed));
    }

    /** Message thread. */
    void takeLinked() noexcept
    {
        Link* oldestFirst = nullptr;
        Link* newestTaken = nullptr;
        for (auto* link = newest.exchange (nullptr, std::memory_order_acquire); link != nullptr;)
        {
            auto* older = link->next;
            link->next = oldestFirst;
            oldestFirst = link;
            if (newestTaken == nullptr)
                newestTaken = link;
            link = older;
        }

        if (oldestFirst == nullptr)
            return;
        if (lastTaken != nullptr)
            lastTaken->next = oldestFirst;
        else
            firstTaken = oldestFirst;
        lastTaken = newestTaken;
    }

    /** Message thread: the oldest mailbox taken and not yet handed out, or null. */
    Link* nextTaken() noexcept
    {
        auto* link = firstTaken;
        if (link != nullptr)
        {
            firstTaken = link->next;
            if (firstTaken == nullptr)
                lastTaken = nullptr;
        }
        return link;
    }

private:
    std::atomic<Link*> newest { nullptr };
    Link* firstTaken = nullptr;
    Link* lastTaken = nullptr;
};

static_assert (std::is_trivially_destructible_v<PendingQueue>);
constinit PendingQueue pendingDeliveries;

/** Runs the pending deliveries on the message thread while any delivery exists. Made once and never
    destroyed: the last delivery may go on a host's thread while the callback runs on the message
    thread, and a render call still running while the process exits may trigger. */
class DeliveryTimer : private juce::Timer
{
public:
    static DeliveryTimer& get()
    {
        static auto* const timer = new DeliveryTimer();
        return *timer;
    }

    void addUser()
    {
        const std::lock_guard<std::mutex> guard (usersLock);
        if (users++ == 0)
            startTimer (MessageThreadDelivery::deliveryIntervalMs);
    }

    void removeUser()
    {
        const std::lock_guard<std::mutex> guard (usersLock);
        if (--users == 0)
            stopTimer();
    }

private:
    DeliveryTimer() = default;
    void timerCallback() override { MessageThreadDelivery::deliverPending(); }

    std::mutex usersLock;
    int users = 0;
};
} // namespace

/** What a delivery's owner and the queue share: the queue keeps a reference while the mailbox is
    linked, so that a delivery still on its way outlives the owner. */
class MessageThreadDelivery::Mailbox : public juce::ReferenceCountedObject, public Link
{
public:
    explicit Mailbox (Callback toCall) : callback (std::move (toCall)) {}

    void trigger() noexcept
    {
        if (! open.load() || pending.exchange (true))
            return;
        incReferenceCount();
        pendingDeliveries.link (*this);
    }

    /** Message thread, once taken from the queue: false when it was closed meanwhile. */
    bool deliver()
    {
        // Recursive: a listener may run a nested message loop that delivers again.
        const std::lock_guard<std::recursive_mutex> guard (deliveryLock);
        pending.store (false);
        if (! open.load())
            return false;

        const auto outer = deliveringThread.exchange (std::this_thread::get_id());
        callback (open);
        deliveringThread.store (outer);
        return true;
    }

    void close()
    {
        // From inside the delivery: the lock is ours already and the callback reads the flag.
        if (deliveringThread.load() == std::this_thread::get_id())
        {
            open.store (false);
            return;
        }

        const std::lock_guard<std::recursive_mutex> guard (deliveryLock);
        open.store (false);
    }

private:
    Callback callback;
    std::recursive_mutex deliveryLock;
    std::atomic<bool> open { true };
    std::atomic<bool> pending { false };
    std::atomic<std::thread::id> deliveringThread {};
};

MessageThreadDelivery::MessageThreadDelivery (Callback callback) : mailbox (new Mailbox (std::move (callback)))
{
    DeliveryTimer::get().addUser();
}

MessageThreadDelivery::~MessageThreadDelivery()
{
    cancel();
    DeliveryTimer::get().removeUser();
}

void MessageThreadDelivery::trigger() noexcept
{
    mailbox->trigger();
}

void MessageThreadDelivery::cancel()
{
    mailbox->close();
}

int MessageThreadDelivery::deliverPending()
{
    int delivered = 0;
    pendingDeliveries.takeLinked();
    while (auto* link = pendingDeliveries.nextTaken())
    {
        // The queue's reference is handed to this scope, which lets it go after the callback.
        const juce::ReferenceCountedObjectPtr<Mailbox> taken (static_cast<Mailbox*> (link));
        taken->decReferenceCount();
        if (taken->deliver())
            ++delivered;
    }
    return delivered;
}

} // namespace qfl
