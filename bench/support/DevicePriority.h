#pragma once

#include <pthread.h>
#include <sched.h>

/** While it lives, the calling thread runs at a real-time priority, as an audio device's callback
    thread would (by default the lowest), so that deadlines measure the instance rather than how
    busy the machine is; where that is not allowed, the thread stays as it was. */
class DevicePriority
{
public:
    /** The priority a JACK server gives its clients' threads by default. */
    static constexpr int jackClientPriority = 10;

    explicit DevicePriority (int priority = ::sched_get_priority_min (SCHED_FIFO))
    {
        ::pthread_getschedparam (::pthread_self(), &oldPolicy, &oldParameters);
        sched_param parameters {};
        parameters.sched_priority = priority;
        granted = ::pthread_setschedparam (::pthread_self(), SCHED_FIFO, &parameters) == 0;
    }

    ~DevicePriority()
    {
        if (granted)
            ::pthread_setschedparam (::pthread_self(), oldPolicy, &oldParameters);
    }

    DevicePriority (const DevicePriority&) = delete;
    DevicePriority& operator= (const DevicePriority&) = delete;

    bool isGranted() const noexcept { return granted; }

private:
    int oldPolicy = SCHED_OTHER;
    sched_param oldParameters {};
    bool granted = false;
};
