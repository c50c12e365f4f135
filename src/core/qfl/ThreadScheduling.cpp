#include "core/qfl/ThreadScheduling.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>

namespace qfl
{
namespace
{
/** A thread asks again for its own scheduling after this many times. */
constexpr int refreshCalls = 1024;

/** What the calling thread last learnt of its own scheduling. */
struct KnownScheduling
{
    ThreadScheduling scheduling;
    int callsUntilRefresh = 0;

    void set (const ThreadScheduling& current) noexcept
    {
        scheduling = current;
        callsUntilRefresh = refreshCalls;
    }
};
thread_local KnownScheduling callingThread;
} // namespace

ThreadScheduling ThreadScheduling::ofCallingThread() noexcept
{
    if (--callingThread.callsUntilRefresh <= 0)
        return ofCallingThreadNow();
    return callingThread.scheduling;
}

ThreadScheduling ThreadScheduling::ofCallingThreadNow() noexcept
{
    sched_param parameters {};
    const int policy = sched_getscheduler (0);
    if (policy >= 0 && sched_getparam (0, &parameters) == 0)
        callingThread.set ({ policy & ~SCHED_RESET_ON_FORK, parameters.sched_priority });
    else
        callingThread.callsUntilRefresh = refreshCalls;
    return callingThread.scheduling;
}

int ThreadScheduling::applyToCallingThread() const noexcept
{
    sched_param parameters {};
    parameters.sched_priority = priority;
    if (sched_setscheduler (0, policy, &parameters) != 0)
        return errno;
    callingThread.set (*this);
    return 0;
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
    if (wanted.applyToCallingThread() == 0 && wanted.isRealtime())
        wasRealtime = true;
}

} // namespace qfl
