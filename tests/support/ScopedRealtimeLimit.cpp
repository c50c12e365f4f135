/*
 * Swaps the limit on construction and undoes it on destruction only if the swap succeeded.
 */
#include "support/ScopedRealtimeLimit.h"

#include <algorithm>

namespace testsupport
{
ScopedRealtimeLimit::ScopedRealtimeLimit (rlim_t limit)
{
    if (::getrlimit (RLIMIT_RTPRIO, &previous) != 0)
        return;
    // Keeps a higher hard limit, since an unprivileged process could not raise it again: 10 under
    // 50 leaves 50.
    const rlim_t hard = previous.rlim_max == RLIM_INFINITY ? RLIM_INFINITY : std::max (previous.rlim_max, limit);
    const rlimit wanted { limit, hard };
    set = ::setrlimit (RLIMIT_RTPRIO, &wanted) == 0;
}

ScopedRealtimeLimit::~ScopedRealtimeLimit()
{
    if (set)
        ::setrlimit (RLIMIT_RTPRIO, &previous);
}
} // namespace testsupport
