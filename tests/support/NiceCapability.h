#pragma once

namespace testsupport
{
/** Whether the calling thread holds CAP_SYS_NICE (which allows any real-time priority whatever the
    process's RLIMIT_RTPRIO) in its effective set. */
bool callingThreadHasNiceCapability();

/** Drops CAP_SYS_NICE from the calling thread's capability sets, for good: a thread of a process run
    as root then gets a real-time priority only within RLIMIT_RTPRIO, as an ordinary user's thread.
    Capabilities belong to each thread, so the process's other threads keep theirs. False when the
    system refuses. */
bool dropNiceCapabilityOfCallingThread();
} // namespace testsupport
