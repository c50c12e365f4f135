#pragma once

namespace qfl
{

/** A thread's scheduling policy and priority, so that a helper thread can run at the scheduling of
    the thread it helps: at a real-time priority where an audio device's thread has one, and as an
    ordinary thread otherwise. */
struct ThreadScheduling
{
    int policy = 0;
    int priority = 0;

    /** The calling thread's. It is asked of the system only now and then (a thread's scheduling
        changes seldom), through the system calls for the thread itself, which take no lock. */
    static ThreadScheduling ofCallingThread() noexcept;
    /** The calling thread's, asked of the system now (ofCallingThread knows it from then on). */
    static ThreadScheduling ofCallingThreadNow() noexcept;

    /** Gives the calling thread this scheduling: 0, or the system's error number (EPERM where it is
        not allowed). ofCallingThread knows it at once, so that the helpers of a thread that is
        given a real-time priority follow it from its next batch on. */
    int applyToCallingThread() const noexcept;

    bool isRealtime() const noexcept;
    /** The same policy at a priority steps lower, or the ordinary scheduling below the policy's
        range: for a helper that must give way to the thread it helps. */
    ThreadScheduling below (int steps) const noexcept;

    /** No scheduling: one that no thread has, for "not known yet". */
    static constexpr ThreadScheduling none() noexcept { return { -1, 0 }; }

    bool operator== (const ThreadScheduling& other) const noexcept
    {
        return policy == other.policy && priority == other.priority;
    }
};

/** The scheduling a helper thread runs with, changed only when the thread it follows has another.
    For the helper thread itself. */
class SchedulingFollower
{
public:
    /** Takes on wanted (one system call when it differs from the last one wanted); a scheduling the
        system refuses is not asked again until another is wanted. */
    void follow (const ThreadScheduling& wanted) noexcept;
    /** Another thread has set this thread's scheduling to given (qfl::RealtimeWorkers::
        takeSchedulingOf): the next follow compares with that. */
    void adopt (const ThreadScheduling& given) noexcept { last = given; }
    /** True once the thread has had a real-time priority. */
    bool hasBeenRealtime() const noexcept { return wasRealtime; }

private:
    /** None yet: the first one wanted is always asked for, whatever the thread started with. */
    ThreadScheduling last = ThreadScheduling::none();
    bool wasRealtime = false;
};

} // namespace qfl
