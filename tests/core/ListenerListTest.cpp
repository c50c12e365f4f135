/*
 * Tests a listener list that delivers its calls on the message thread. A call made there, or by a
 * thread holding the message manager lock, runs at once; a call from another thread is queued and
 * arrives when the test pumps messages. The tests cover the order and values of queued calls,
 * changes to the list before delivery, and destruction of the list while calls are pending or
 * running. Listeners are held by plain pointer, so each must outlive its registration.
 */
#include "core/qfl/ListenerList.h"
#include "support/BlockedThread.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The callbacks have empty bodies, so each test listener overrides only those it needs.
struct Listener
{
    virtual ~Listener() = default;
    virtual void valueChanged (int) {}
    virtual void textChanged (const juce::String&) {}
};

struct Recorder : Listener
{
    // Checks the thread on every delivery, so each test using a Recorder also shows that nothing
    // ran on a worker.
    void valueChanged (int v) override
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        values.push_back (v);
    }
    void textChanged (const juce::String& t) override { texts.add (t); }

    std::vector<int> values;
    juce::StringArray texts;
};

// Joins before it returns. The work may therefore capture the test's locals by reference, and
// whatever it calls has been queued by the time the test goes on.
void onWorker (const std::function<void()>& work)
{
    std::thread worker (work);
    worker.join();
}

/** Queues a call on a list of its own from a worker and waits until it arrives. Messages are
    delivered in the order they were posted, so every call queued before it has by then been
    delivered, or dropped for good. */
bool deliverEverythingQueuedSoFar()
{
    qfl::ListenerList<Listener> marker;
    Recorder recorder;
    marker.add (&recorder);
    onWorker ([&] { marker.call (&Listener::valueChanged, 0); });
    return testsupport::pumpMessagesUntil ([&] { return ! recorder.values.empty(); });
}
} // namespace

TEST (ListenerList, CallOnMessageThreadDeliversAtOnce)
{
    qfl::ListenerList<Listener> list;
    Recorder recorder;
    list.add (&recorder);

    list.call (&Listener::valueChanged, 7);
    // No messages are pumped between the calls and the check, so the values can only be there if
    // each call delivered before it returned. Both forms are covered: member function with
    // arguments, and callable.
    list.call ([] (Listener& l) { l.valueChanged (8); });

    EXPECT_EQ (recorder.values, (std::vector<int> { 7, 8 }));
}

TEST (ListenerList, WorkerCallsArriveInOrderWithTheValuesOfTheCall)
{
    qfl::ListenerList<Listener> list;
    Recorder first, second;
    list.add (&first);
    list.add (&second);

    onWorker (
        [&]
        {
            int value = 1;
            juce::String text ("a");
            list.call (&Listener::valueChanged, value);
            // The variables change after each call while the message is still waiting. Expecting
            // 1, 2 and "a" shows that the arguments were copied when the call was made, not read
            // at delivery.
            value = 2;
            list.call (&Listener::valueChanged, value);
            list.call (&Listener::textChanged, text);
            text = "changed after the call";
            list.call ([value] (Listener& l) { l.valueChanged (value + 1); });
        });

    EXPECT_TRUE (first.values.empty()) << "nothing may run on the worker thread";
    // The lambda's value, 2 + 1 = 3, was queued last. Since calls arrive in order, the text queued
    // before it is there as well once three values are.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return second.values.size() == 3; }));
    for (auto* r : { &first, &second })
    {
        EXPECT_EQ (r->values, (std::vector<int> { 1, 2, 3 }));
        EXPECT_EQ (r->texts, juce::StringArray { "a" });
    }
}

TEST (ListenerList, DeliveryReachesTheListenersRegisteredAtDeliveryTime)
{
    qfl::ListenerList<Listener> list;
    Recorder removedBeforeDelivery, addedBeforeDelivery;
    list.add (&removedBeforeDelivery);

    // The call is queued while only the first listener is registered. Both changes to the list
    // follow before any pumping, so the result depends on the list as it stands at delivery.
    onWorker ([&] { list.call (&Listener::valueChanged, 5); });
    list.remove (&removedBeforeDelivery);
    list.add (&addedBeforeDelivery);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! addedBeforeDelivery.values.empty(); }));

    EXPECT_TRUE (removedBeforeDelivery.values.empty());
    EXPECT_EQ (addedBeforeDelivery.values, (std::vector<int> { 5 }));
}

TEST (ListenerList, NestedCallDuringDeliveryRunsBeforeTheRestOfTheQueue)
{
    qfl::ListenerList<Listener> list;
    struct Reentrant : Recorder
    {
        qfl::ListenerList<Listener>* owner = nullptr;
        void valueChanged (int v) override
        {
            // Records the value before making the nested call, which fixes 1 ahead of 10. The test
            // for 1 also ends the recursion, as the nested 10 makes no further call.
            Recorder::valueChanged (v);
            if (v == 1)
                owner->call (&Listener::valueChanged, 10);
        }
    } reentrant;
    reentrant.owner = &list;
    list.add (&reentrant);

    onWorker (
        [&]
        {
            list.call (&Listener::valueChanged, 1);
            list.call (&Listener::valueChanged, 2);
        });
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return reentrant.values.size() == 3; }));
    // The nested call is made on the message thread and runs inside the delivery of 1, while 2 is
    // still in the queue.
    EXPECT_EQ (reentrant.values, (std::vector<int> { 1, 10, 2 }));
}

TEST (ListenerList, DestroyedListDeliversNothing)
{
    Recorder recorder;
    {
        qfl::ListenerList<Listener> list;
        list.add (&recorder);
        // The list dies at the end of this block with its call still queued. The recorder is
        // declared outside, so it is there to notice a late delivery.
        onWorker ([&] { list.call (&Listener::valueChanged, 3); });
    }
    // Without this wait the recorder would be empty simply because no message had been handled
    // yet.
    ASSERT_TRUE (deliverEverythingQueuedSoFar());
    EXPECT_TRUE (recorder.values.empty());
}

TEST (ListenerList, WorkerHoldingTheMessageManagerLockDeliversAtOnce)
{
    qfl::ListenerList<Listener> list;
    // Recorder cannot be used here, because its callback expects the message thread and this
    // delivery happens on the worker.
    struct AnyThreadRecorder : Listener
    {
        void valueChanged (int v) override { values.push_back (v); }
        std::vector<int> values;
    } recorder;
    list.add (&recorder);

    std::thread worker (
        [&]
        {
            const juce::MessageManagerLock mmLock;
            // The constructor can return without the lock; a call made then would be queued and
            // would not show what is tested.
            if (mmLock.lockWasGained())
                list.call (&Listener::valueChanged, 4);
        });
    // The worker's lock request needs the message thread to answer it.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! recorder.values.empty(); }));
    worker.join();
    EXPECT_EQ (recorder.values, (std::vector<int> { 4 }));
}

TEST (ListenerList, DestroyingOnAnotherThreadWaitsForTheDeliveryInProgress)
{
    // The owner goes on a host's thread while the message thread delivers to its listeners.
    struct Owner
    {
        explicit Owner (juce::WaitableEvent& event) : destroying (event) {}
        ~Owner() { destroying.signal(); }
        juce::WaitableEvent& destroying;
        qfl::ListenerList<Listener> list;
    };
    juce::WaitableEvent destroying, delivering;
    std::atomic<bool> destroyed { false };
    auto owner = std::make_unique<Owner> (destroying);

    // Runs on the message thread and holds the delivery open. It signals that it has begun, waits
    // for the owner's destructor to start, then watches for the host's thread to block. Only after
    // that does it read destroyed, which must still be false, and its return lets the destruction
    // finish.
    struct SlowListener : Listener
    {
        juce::WaitableEvent* delivering = nullptr;
        juce::WaitableEvent* destroying = nullptr;
        std::atomic<bool>* destroyed = nullptr;
        std::atomic<int>* hostThreadId = nullptr;
        bool hostWaited = false;
        bool destroyedDuringDelivery = false;
        void valueChanged (int) override
        {
            delivering->signal();
            // The time limit of 5000 ms turns a missing signal into a failed check instead of a
            // hang.
            destroying->wait (5000);
            // Past the owner's own destructor, the host's thread has only the list's wait left.
            hostWaited = testsupport::waitUntilBlockedOnAnyLock (hostThreadId->load());
            destroyedDuringDelivery = destroyed->load();
        }
    } listener;
    std::atomic<int> hostThreadId { 0 };
    listener.delivering = &delivering;
    listener.destroying = &destroying;
    listener.destroyed = &destroyed;
    listener.hostThreadId = &hostThreadId;
    owner->list.add (&listener);

    // Queued from a worker, because a direct call here would deliver at once, before the host's
    // thread exists.
    onWorker ([&] { owner->list.call (&Listener::valueChanged, 1); });
    std::thread host (
        [&]
        {
            // Stored before anything else. The listener reads it only after the destroying signal,
            // which this thread gives later, so it does not see the initial 0.
            hostThreadId = testsupport::currentKernelThreadId();
            delivering.wait (5000);
            owner.reset();
            // Set only after reset has returned, so true means that the list's destructor has
            // completed.
            destroyed = true;
        });
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return destroyed.load(); }));
    host.join();
    EXPECT_TRUE (listener.hostWaited) << "the destruction never waited for the delivery";
    EXPECT_FALSE (listener.destroyedDuringDelivery);
}

TEST (ListenerList, ListenerThatDestroysTheListStopsTheDelivery)
{
    auto list = std::make_unique<qfl::ListenerList<Listener>>();
    // Destroys the list from inside its own callback. The unique_ptr belongs to the test, so it
    // can be reset while the delivery is still on the stack, and the delivery must then not touch
    // the list again.
    struct Destroyer : Listener
    {
        std::unique_ptr<qfl::ListenerList<Listener>>* owner = nullptr;
        int calls = 0;
        void valueChanged (int) override
        {
            ++calls;
            owner->reset();
        }
    } destroyer;
    destroyer.owner = &list;
    list->add (&destroyer);

    // Two calls are queued, but the first delivery destroys the list, so the second must be
    // dropped.
    onWorker (
        [&]
        {
            list->call (&Listener::valueChanged, 1);
            list->call (&Listener::valueChanged, 2);
        });
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return list == nullptr; }));
    // A count of 1 means something only once the second message has had its turn.
    ASSERT_TRUE (deliverEverythingQueuedSoFar());
    EXPECT_EQ (destroyer.calls, 1);
}

// Run under ThreadSanitizer: a host's thread builds objects that add and remove themselves while
// the plug-in's own message thread delivers to the same list.
TEST (ListenerList, ListenersAddedAndRemovedOnAnotherThreadDuringDeliveriesAreSafe)
{
    qfl::ListenerList<Listener> list;
    // The counter is atomic so that the counting itself is no data race, whatever thread a
    // callback runs on.
    struct Counter : Listener
    {
        std::atomic<int> calls { 0 };
        void valueChanged (int) override { ++calls; }
    } resident;
    list.add (&resident);

    std::atomic<bool> stop { false };
    std::thread host (
        [&]
        {
            std::vector<std::unique_ptr<Counter>> transient;
            for (int round = 0; round < 2000 && ! stop.load(); ++round)
            {
                transient.push_back (std::make_unique<Counter>());
                list.add (transient.back().get());
                // Keeps at most eight listeners: the ninth pushes out the oldest. It is removed
                // from the list before erase destroys it, since the list would otherwise hold a
                // pointer to a dead object.
                if (transient.size() > 8)
                {
                    list.remove (transient.front().get());
                    transient.erase (transient.begin());
                }
            }
            // The last ones must also leave the list before the vector goes out of scope at the
            // end of the thread.
            for (auto& counter : transient)
                list.remove (counter.get());
        });

    int delivered = 0;
    // These calls are made on the message thread and deliver at once, so no pumping is needed
    // while the host's thread changes the list.
    for (; delivered < 2000; ++delivered)
        list.call (&Listener::valueChanged, delivered);
    stop = true;
    host.join();
    // The resident listener stays registered throughout and must get each call exactly once,
    // however the others come and go around it.
    EXPECT_EQ (resident.calls.load(), delivered);
}
