#pragma once

#include <chrono>

namespace qfl
{

/** The time by which the calling thread's render should have done the work it may put off (work
    ahead of what its output needs now), so that such work spreads over the blocks that have room
    for it: a render thread sets it for its block, and the render helpers take it for the tasks of
    that thread's batches (qfl::RealtimeWorkers). None is set outside a render: then there is time
    for anything. Lock-free and allocation-free. */
class RenderDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    /** No deadline. */
    static constexpr Clock::time_point none() noexcept { return Clock::time_point::max(); }

    /** While it lives, the calling thread's deadline is the one given (nests). */
    class Scope
    {
    public:
        explicit Scope (Clock::time_point deadline) noexcept;
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        const Clock::time_point outer;
    };

    static Clock::time_point get() noexcept;
    /** True when work expected to take seconds ends by the calling thread's deadline. */
    static bool leavesTimeFor (double seconds) noexcept;

    RenderDeadline() = delete;
};

} // namespace qfl
