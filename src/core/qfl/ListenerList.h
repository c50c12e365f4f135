#pragma once

#include "core/qfl/MessageThreadDelivery.h"
#include "core/qfl/RealtimeThread.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qfl
{

/** A listener list whose listeners only ever run on the message thread.

    A call made on the message thread (or by the thread that holds the message-manager lock) reaches
    the listeners at once. A call made on any other thread is queued with copies of its arguments
    and delivered later, in order, on the message thread; the listeners are looked up at delivery
    time, so one removed in between is not called. Queuing allocates, so the audio thread must not
    call here: it uses a preallocated queue of its own (debug builds assert).

    Adding and removing listeners may happen on any thread; delivery holds the list's (recursive)
    lock. Destroying the list (or cancelQueuedCalls) drops the queued calls and waits for a delivery that
    another thread is running at that moment, so the owner may go on any thread. */
template <typename ListenerType>
class ListenerList : public juce::ListenerList<ListenerType>
{
public:
    using Base = juce::ListenerList<ListenerType>;

    ListenerList() : delivery ([this] (const std::atomic<bool>& stillOpen) { deliverQueuedCalls (stillOpen); }) {}

    ~ListenerList() { cancelQueuedCalls(); }

    /** Any thread: in a host without a run loop the plug-in's own message thread delivers while
        the host's thread builds objects that add themselves. */
    void add (ListenerType* listener)
    {
        const std::lock_guard<std::recursive_mutex> guard (*membershipLock);
        Base::add (listener);
    }

    /** Any thread; once it returns, no delivery calls the listener. */
    void remove (ListenerType* listener)
    {
        const std::lock_guard<std::recursive_mutex> guard (*membershipLock);
        Base::remove (listener);
    }

    /** Drops the queued calls and waits for a delivery in progress on another thread; later calls
        from other threads are dropped too. Owners whose listeners read them call this first in
        their destructors. */
    void cancelQueuedCalls()
    {
        delivery.cancel();
        const juce::SpinLock::ScopedLockType sl (queueLock);
        queue.clear();
    }

    /** Calls a member function of every listener with the given arguments. */
    template <typename... MethodArgs, typename... Args>
    void call (void (ListenerType::*method) (MethodArgs...), Args&&... args)
    {
        if (isDeliveryThread())
        {
            callListeners ([&] (ListenerType& l) { (l.*method) (args...); });
            return;
        }

        RealtimeThread::allocationAhead();
        enqueue (
            [this, method, copies = std::make_tuple (std::decay_t<Args> (std::forward<Args> (args))...)] {
                callListeners ([&] (ListenerType& l)
                               { std::apply ([&] (const auto&... a) { (l.*method) (a...); }, copies); });
            });
    }

    /** Calls a callable taking a ListenerType& for every listener. It must hold by value
        everything it uses, since it may run after the caller has returned. */
    template <typename Callable, typename = std::enable_if_t<std::is_invocable_v<Callable&, ListenerType&>>>
    void call (Callable&& callable)
    {
        if (isDeliveryThread())
        {
            callListeners (callable);
            return;
        }

        RealtimeThread::allocationAhead();
        enqueue ([this, fn = std::decay_t<Callable> (std::forward<Callable> (callable))]() mutable
                 { callListeners (fn); });
    }

private:
    template <typename Callback>
    void callListeners (Callback&& callback)
    {
        // Held through a copy of its owner: a listener may destroy this list during the call.
        const auto keptLock = membershipLock;
        const std::lock_guard<std::recursive_mutex> guard (*keptLock);
        Base::call (std::forward<Callback> (callback));
    }

    static bool isDeliveryThread()
    {
        auto* mm = juce::MessageManager::getInstance();
        return mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
    }

    void enqueue (std::function<void()> queuedCall)
    {
        {
            const juce::SpinLock::ScopedLockType sl (queueLock);
            queue.push_back (std::move (queuedCall));
        }
        delivery.trigger();
    }

    void deliverQueuedCalls (const std::atomic<bool>& stillOpen)
    {
        std::vector<std::function<void()>> local;
        {
            const juce::SpinLock::ScopedLockType sl (queueLock);
            local.swap (queue);
        }

        // A listener may destroy this list; the flag then turns false and nothing here is touched.
        for (auto& c : local)
        {
            if (! stillOpen.load())
                return;
            c();
        }
    }

    // Recursive: a listener may add, remove or call on the same thread while it is called.
    std::shared_ptr<std::recursive_mutex> membershipLock = std::make_shared<std::recursive_mutex>();
    std::vector<std::function<void()>> queue;
    juce::SpinLock queueLock;
    // Last, so that it is cancelled (and any delivery waited for) before the queue goes.
    MessageThreadDelivery delivery;

    JUCE_DECLARE_NON_COPYABLE (ListenerList)
};

} // namespace qfl
