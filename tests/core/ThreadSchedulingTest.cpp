#include "core/qfl/ThreadScheduling.h"

#include <gtest/gtest.h>

#include <sched.h>

// A start worker runs one step below the audio thread it serves: a real-time step below where
// there is one, and as an ordinary thread beneath the lowest real-time priority, since an equal
// priority would keep the audio thread waiting for a core behind a start.
TEST (ThreadScheduling, BelowGivesWayWithinThePolicyOrAsAnOrdinaryThread)
{
    const int lowest = sched_get_priority_min (SCHED_FIFO);
    struct Case
    {
        qfl::ThreadScheduling given;
        qfl::ThreadScheduling expected;
    };
    const Case cases[] = {
        { { SCHED_FIFO, lowest + 10 }, { SCHED_FIFO, lowest + 9 } },
        { { SCHED_RR, lowest + 1 }, { SCHED_RR, lowest } },
        { { SCHED_FIFO, lowest }, { SCHED_OTHER, 0 } },
        { { SCHED_OTHER, 0 }, { SCHED_OTHER, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto below = c.given.below (1);
        EXPECT_EQ (below.policy, c.expected.policy) << c.given.policy << " " << c.given.priority;
        EXPECT_EQ (below.priority, c.expected.priority) << c.given.policy << " " << c.given.priority;
    }
}
