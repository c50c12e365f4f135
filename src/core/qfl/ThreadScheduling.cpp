#include "core/qfl/ThreadScheduling.h"

#include <algorithm>
#include <sched.h>

namespace qfl
{
namespace
{
/** A thread asks again for its own scheduling after this many times. */
constexpr int refreshCalls = 1024;
} // namespace

ThreadScheduling ThreadScheduling::ofCallingThread() noexcept
{
    thread_local ThreadScheduling known;
    thread_local int callsUntilRefresh = 0;
    if (--callsUntilRefresh <= 0)
    {
        sched_param parameters {};
        const int policy = sched_getscheduler (0);
        if (policy >= 0 && sched_getparam (0, &parameters) == 0)
            known = { policy & ~SCHED_RESET_ON_FORK, parameters.sched_priority };
        callsUntilRefresh = refreshCalls;
    }
    return known;
}

bool ThreadScheduling::isRealtime() const noexcept
{
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

ThreadScheduling ThreadScheduling::below (int steps) const noexcept
{
    if (! isRealtime())
        return *this;
    // Beneath the lowest real-time priority lies the ordinary scheduling: an equal priority would
    // not give way.
    if (priority - steps < sched_get_priority_min (policy))
        return { SCHED_OTHER, 0 };
    return { policy, priority - steps };
}

void SchedulingFollower::follow (const ThreadScheduling& wanted) noexcept
{
    if (wanted == last)
        return;
    last = wanted;
    sched_param parameters {};
    parameters.sched_priority = wanted.priority;
    if (sched_setscheduler (0, wanted.policy, &parameters) == 0 && wanted.isRealtime())
        wasRealtime = true;
}

} // namespace qfl
