#pragma once

#include <sys/resource.h>

namespace testsupport
{
/** Sets the process's RLIMIT_RTPRIO (the highest real-time priority its threads without
    CAP_SYS_NICE may take) while it lives, raising the hard limit where the process may, and puts
    back the one it found. */
class ScopedRealtimeLimit
{
public:
    explicit ScopedRealtimeLimit (rlim_t limit);
    ~ScopedRealtimeLimit();

    /** False when the system refused: the hard limit is lower and the process may not raise it. */
    bool isSet() const noexcept { return set; }
    /** The hard limit it found. */
    rlim_t getHardLimit() const noexcept { return previous.rlim_max; }

    ScopedRealtimeLimit (const ScopedRealtimeLimit&) = delete;
    ScopedRealtimeLimit& operator= (const ScopedRealtimeLimit&) = delete;

private:
    rlimit previous {};
    bool set = false;
};
} // namespace testsupport
