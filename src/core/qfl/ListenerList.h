#pragma once

#include <juce_events/juce_events.h>

#include <functional>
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
    time, so one removed in between is not called.
*/
template <typename ListenerType>
class ListenerList : public juce::ListenerList<ListenerType>, private juce::AsyncUpdater
{
public:
    using Base = juce::ListenerList<ListenerType>;

    ListenerList() = default;

    ~ListenerList() override
    {
        // Queued calls are dropped undelivered; the owner guarantees no other thread still calls.
        queue.clear();
        cancelPendingUpdate();
    }

    /** Calls a member function of every listener with the given arguments. */
    template <typename... MethodArgs, typename... Args>
    void call (void (ListenerType::*method) (MethodArgs...), Args&&... args)
    {
        if (isDeliveryThread())
        {
            Base::call ([&] (ListenerType& l) { (l.*method) (args...); });
            return;
        }

        enqueue (
            [this, method, copies = std::make_tuple (std::decay_t<Args> (std::forward<Args> (args))...)] {
                Base::call ([&] (ListenerType& l)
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
            Base::call (callable);
            return;
        }

        enqueue ([this, fn = std::decay_t<Callable> (std::forward<Callable> (callable))]() mutable
                 { Base::call (fn); });
    }

private:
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
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        std::vector<std::function<void()>> local;
        local.reserve (queue.size()); // read without the lock: only a capacity hint

        {
            const juce::SpinLock::ScopedLockType sl (queueLock);
            for (auto& c : queue)
                local.push_back (std::move (c));
            queue.clear(); // keeps the capacity for the next round
        }

        for (auto& c : local)
            c();
    }

    std::vector<std::function<void()>> queue;
    juce::SpinLock queueLock;

    JUCE_DECLARE_NON_COPYABLE (ListenerList)
};

} // namespace qfl
