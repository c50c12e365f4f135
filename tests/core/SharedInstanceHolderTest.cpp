/*
 * Checks that SharedInstanceHolder gives all users one object, lets it die with the last of them
 * and makes a new one on the next request. Counted keeps its tallies in statics, because they are
 * read after the object is gone, and the fixture zeroes the two counters before each test.
 */
#include "core/qfl/SharedInstanceHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct Counted
{
    Counted() { ++constructed; }
    ~Counted()
    {
        ++destroyed;
        destroyedOn = std::this_thread::get_id();
    }

    static inline std::atomic<int> constructed { 0 };
    static inline std::atomic<int> destroyed { 0 };
    // Not atomic: the threaded test reads it after join, which orders the worker's write before
    // the read.
    static inline std::thread::id destroyedOn;
};

class SharedInstanceHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Counted::constructed = 0;
        Counted::destroyed = 0;
    }

    qfl::SharedInstanceHolder<Counted> holder;
};
} // namespace

TEST_F (SharedInstanceHolderTest, UsersShareOneObjectThatDiesWithTheLastOfThem)
{
    auto first = holder.get();
    auto second = holder.get();
    EXPECT_EQ (first, second);
    EXPECT_EQ (Counted::constructed, 1);

    first.reset();
    EXPECT_EQ (Counted::destroyed, 0) << "a user still holds it";

    second.reset();
    EXPECT_EQ (Counted::destroyed, 1);

    auto third = holder.get();
    EXPECT_EQ (Counted::constructed, 2) << "a new user after the last one left gets a new object";
}

TEST_F (SharedInstanceHolderTest, TheLastUserDestroysTheObjectOnItsOwnThread)
{
    auto shared = holder.get();
    std::thread::id workerId;

    // The pointer is moved, not copied, so the worker holds the only reference and its reset
    // destroys the object.
    std::thread worker (
        [moved = std::move (shared), &workerId]() mutable
        {
            workerId = std::this_thread::get_id();
            moved.reset();
        });
    worker.join();

    EXPECT_EQ (Counted::destroyed, 1);
    EXPECT_EQ (Counted::destroyedOn, workerId);
}

TEST_F (SharedInstanceHolderTest, ThreadsAskingAtOnceGetTheSameObject)
{
    constexpr int numThreads = 8;
    std::vector<std::shared_ptr<Counted>> results (numThreads);
    // Holds the threads back until all have been created, so that their requests overlap.
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back (
            [&, i]
            {
                while (! go)
                    std::this_thread::yield();
                // The vector has its full size already, so each thread writes its own slot without
                // a lock. The stored pointers also keep the object alive for threads that ask
                // late.
                results[(size_t) i] = holder.get();
            });

    go = true;
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (Counted::constructed, 1);
    for (const auto& r : results)
        EXPECT_EQ (r, results.front());
}

TEST_F (SharedInstanceHolderTest, MakesTheObjectWithTheGivenFactoryOnlyWhenNoneIsAlive)
{
    int calls = 0;
    const auto make = [&calls]
    {
        ++calls;
        return std::make_unique<Counted>();
    };

    auto first = holder.get (make);
    auto second = holder.get (make);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (first, second);
}
