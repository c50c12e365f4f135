/*
 * Asks the system for SCHED_FIFO at the wanted priority and, when that fails with EPERM, may ask
 * once more at the limit getProcessLimit() reports.
 */
#include "core/qfl/RealtimePriority.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>

namespace qfl
{

RealtimePriority::Result RealtimePriority::raiseCallingThread (int priority) noexcept
{
    const auto current = ThreadScheduling::ofCallingThreadNow();
    if (current.isRealtime())
        return { Outcome::alreadyRealtime, current };

    const ThreadScheduling wanted { SCHED_FIFO, priority };
    int error = wanted.applyToCallingThread();
    if (error == 0)
        return { Outcome::raised, wanted };

    // Without the capability, only up to the limit.
    const int limit = getProcessLimit();
    // With priority 70 and a limit of 50 the second try asks for 50; a limit of 0 leaves nothing
    // to try.
    if (error == EPERM && limit > 0 && limit < priority)
    {
        const ThreadScheduling allowed { SCHED_FIFO, limit };
        error = allowed.applyToCallingThread();
        if (error == 0)
            return { Outcome::raised, allowed };
    }
    return { Outcome::refused, current, error, limit };
}

int RealtimePriority::getProcessLimit() noexcept
{
    const int highest = sched_get_priority_max (SCHED_FIFO);
    rlimit limit {};
    if (getrlimit (RLIMIT_RTPRIO, &limit) != 0)
        return 0;
    if (limit.rlim_cur == RLIM_INFINITY)
        return highest;
    // Compared as rlim_t, so that a huge limit is not cut by the cast to int.
    return (int) std::min<rlim_t> (limit.rlim_cur, (rlim_t) highest);
}

} // namespace qfl
