#include "core/qfl/MessageThreadDelivery.h"
#include "core/qfl/RealtimeThread.h"
#include "support/AllocationCounter.h"
#include "support/FrameworkQueueLocks.h"
#include "support/MessagePump.h"
#include "support/ThreadCallCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** A delivery that records its number, on the message thread, into the shared list. */
struct Numbered
{
    Numbered (int numberToRecord, std::vector<int>& list)
        : number (numberToRecord), record (list), delivery ([this] (const std::atomic<bool>&) { deliver(); })
    {
    }

    void deliver()
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        record.push_back (number);
        ++deliveries;
    }

    const int number;
    std::vector<int>& record;
    int deliveries = 0;
    qfl::MessageThreadDelivery delivery;
};

void onWorker (const std::function<void()>& work)
{
    std::thread (work).join();
}

/** Triggers a delivery of its own from a worker and waits until it arrives: deliveries arrive in
    the order they were triggered, so every one triggered before it has arrived by then (or has
    been withdrawn for good). */
bool deliverEverythingTriggeredSoFar()
{
    std::vector<int> marker;
    Numbered last (-1, marker);
    onWorker ([&] { last.delivery.trigger(); });
    return testsupport::pumpMessagesUntil ([&] { return ! marker.empty(); });
}
} // namespace

TEST (MessageThreadDelivery, DeliveriesArriveInTheOrderTheyWereTriggered)
{
    std::vector<int> arrived;
    std::vector<std::unique_ptr<Numbered>> deliveries;
    for (int number = 0; number < 6; ++number)
        deliveries.push_back (std::make_unique<Numbered> (number, arrived));

    const std::vector<int> order { 3, 1, 4, 0, 5, 2 };
    onWorker (
        [&]
        {
            for (const int number : order)
                deliveries[(size_t) number]->delivery.trigger();
        });
    EXPECT_TRUE (arrived.empty()) << "nothing runs on the worker";
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return arrived.size() == order.size(); }));
    EXPECT_EQ (arrived, order);

    // The same deliveries triggered again, in another order and from two threads one after the other.
    arrived.clear();
    onWorker ([&] { deliveries[5]->delivery.trigger(); });
    onWorker ([&] { deliveries[0]->delivery.trigger(); });
    deliveries[2]->delivery.trigger(); // the message thread's own trigger waits its turn too
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return arrived.size() == 3; }));
    EXPECT_EQ (arrived, (std::vector<int> { 5, 0, 2 }));
}

TEST (MessageThreadDelivery, TriggersMergeWhilePendingAndOneDuringTheCallbackCountsAgain)
{
    std::vector<int> arrived;
    Numbered merged (1, arrived);
    onWorker (
        [&]
        {
            for (int i = 0; i < 100; ++i)
                merged.delivery.trigger();
        });
    ASSERT_TRUE (deliverEverythingTriggeredSoFar());
    EXPECT_EQ (merged.deliveries, 1);

    struct Again
    {
        qfl::MessageThreadDelivery delivery { [this] (const std::atomic<bool>&)
                                              {
                                                  if (++deliveries == 1)
                                                      delivery.trigger();
                                              } };
        int deliveries = 0;
    } again;
    onWorker ([&] { again.delivery.trigger(); });
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return again.deliveries == 2; }));
    ASSERT_TRUE (deliverEverythingTriggeredSoFar());
    EXPECT_EQ (again.deliveries, 2);
}

TEST (MessageThreadDelivery, CancelledOrDestroyedWhilePendingItDeliversNothing)
{
    std::vector<int> arrived;
    Numbered cancelled (1, arrived);
    auto destroyed = std::make_unique<Numbered> (2, arrived);
    onWorker (
        [&]
        {
            cancelled.delivery.trigger();
            destroyed->delivery.trigger();
        });
    cancelled.delivery.cancel();
    destroyed.reset();
    onWorker ([&] { cancelled.delivery.trigger(); }); // a cancelled delivery stays withdrawn

    ASSERT_TRUE (deliverEverythingTriggeredSoFar());
    EXPECT_TRUE (arrived.empty());
}

// A render call triggers: on a real-time thread that allocates nothing and takes no lock at all, so
// neither the framework's message queue nor its timers.
TEST (MessageThreadDelivery, TriggeringAllocatesNothingAndTakesNoLock)
{
    if (! testsupport::ThreadCallCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer stands in for the counted calls";
    ASSERT_TRUE (testsupport::watchFrameworkQueueLocks());

    std::vector<int> arrived;
    std::array<std::unique_ptr<Numbered>, 4> deliveries;
    for (int number = 0; number < (int) deliveries.size(); ++number)
        deliveries[(size_t) number] = std::make_unique<Numbered> (number, arrived);

    const testsupport::AllocationCounter allocations;
    testsupport::ThreadCallCounter::Counts counts;
    for (int round = 0; round < 3; ++round)
    {
        onWorker (
            [&]
            {
                const qfl::RealtimeThread::Scope realtime;
                const testsupport::ThreadCallCounter::Scope counter;
                for (auto& numbered : deliveries)
                    numbered->delivery.trigger();
                counts += counter.get();
            });
        // The message thread empties the queue between the rounds, as it does between blocks.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return arrived.size() == 4 * (size_t) (round + 1); }));
    }

    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (counts.watchedLocks, 0);
}

// Run under the sanitizers: a render call triggers its owner's delivery for the last time, and the
// message thread destroys the owner while the delivery is still on its way and the render thread
// goes on triggering others.
TEST (MessageThreadDelivery, OwnersDestroyedWhileTheirDeliveryIsOnItsWayAndOthersAreTriggered)
{
    constexpr int numOwners = 200;
    std::vector<int> arrived;
    std::vector<std::unique_ptr<Numbered>> owners;
    for (int number = 0; number < numOwners; ++number)
        owners.push_back (std::make_unique<Numbered> (number, arrived));
    std::vector<int> residentArrived;
    Numbered resident (-1, residentArrived);

    std::array<std::atomic<bool>, numOwners> lastTriggered {};
    std::thread render (
        [&]
        {
            for (int number = 0; number < numOwners; ++number)
            {
                owners[(size_t) number]->delivery.trigger();
                lastTriggered[(size_t) number].store (true);
                for (int again = 0; again < 20; ++again)
                    resident.delivery.trigger();
            }
        });

    for (int number = 0; number < numOwners; ++number)
    {
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return lastTriggered[(size_t) number].load(); }, 5000));
        // Delivered already, or still queued: either way it is gone before any later delivery.
        owners[(size_t) number].reset();
    }
    render.join();

    ASSERT_TRUE (deliverEverythingTriggeredSoFar());
    EXPECT_GT (residentArrived.size(), 0u) << "positive control: the queue kept delivering";
    std::vector<int> sorted = arrived;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_TRUE (std::adjacent_find (sorted.begin(), sorted.end()) == sorted.end()) << "each at most once";
}
