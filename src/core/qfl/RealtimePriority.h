#pragma once

#include "core/qfl/ThreadScheduling.h"

namespace qfl
{

/** Raising a thread to a real-time priority where the system grants one: a thread with
    CAP_SYS_NICE may take any, an ordinary one up to its process's RLIMIT_RTPRIO (which Linux
    distributions give to the audio group). */
class RealtimePriority
{
public:
    enum class Outcome
    {
        raised,
        /** The thread had a real-time priority of its own, and keeps it. */
        alreadyRealtime,
        refused
    };

    struct Result
    {
        Outcome outcome = Outcome::refused;
        /** The thread's scheduling afterwards. */
        ThreadScheduling scheduling;
        /** When refused: the system's error number and the process's limit then. */
        int error = 0;
        int limit = 0;
    };

    /** Calling thread: to SCHED_FIFO at priority, or at the process's limit where that is lower but
        above 0 and the higher one is refused. A thread that runs at a real-time priority already
        is left as it is. A few system calls; no lock, no allocation. */
    static Result raiseCallingThread (int priority) noexcept;

    /** The process's RLIMIT_RTPRIO (its soft limit): the highest real-time priority a thread
        without CAP_SYS_NICE may take; unlimited is reported as the highest priority there is. */
    static int getProcessLimit() noexcept;

    RealtimePriority() = delete;
};

} // namespace qfl
