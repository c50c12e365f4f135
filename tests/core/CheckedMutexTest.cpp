/*
 * Checks that the mutex can tell whether the calling thread is its owner, with it free, held here
 * and held by another thread. Plain threads supply the second view, and a separate standard mutex
 * with a condition variable keeps the steps of the last part in order.
 */
#include "core/qfl/CheckedMutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

TEST (CheckedMutex, KnowsWhetherTheCallingThreadHoldsIt)
{
    qfl::CheckedMutex mutex;
    EXPECT_FALSE (mutex.isHeldByCurrentThread());

    {
        const std::lock_guard<qfl::CheckedMutex> guard (mutex);
        EXPECT_TRUE (mutex.isHeldByCurrentThread());

        bool otherSeesItHeld = true;
        bool otherGotIt = true;
        // The join in the same statement ends the thread before the two flags are read.
        std::thread (
            [&]
            {
                otherSeesItHeld = mutex.isHeldByCurrentThread();
                otherGotIt = mutex.try_lock();
            })
            .join();
        EXPECT_FALSE (otherSeesItHeld);
        EXPECT_FALSE (otherGotIt);
    }
    EXPECT_FALSE (mutex.isHeldByCurrentThread());

    // Held by another thread: this one does not hold it.
    std::mutex signal;
    std::condition_variable changed;
    bool locked = false, release = false;
    std::thread holder (
        [&]
        {
            const std::lock_guard<qfl::CheckedMutex> guard (mutex);
            std::unique_lock<std::mutex> wait (signal);
            locked = true;
            changed.notify_all();
            // Waiting gives up signal but keeps the checked mutex, so the main thread can look
            // while it is still held.
            changed.wait (wait, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> wait (signal);
        changed.wait (wait, [&] { return locked; });
        EXPECT_FALSE (mutex.isHeldByCurrentThread());
        release = true;
        changed.notify_all();
    }
    holder.join();

    ASSERT_TRUE (mutex.try_lock());
    EXPECT_TRUE (mutex.isHeldByCurrentThread());
    mutex.unlock();
}
