/*
 * Keeps one deadline per thread, so no locking is needed. A Scope saves the former value and puts
 * it back, so nested scopes must end in reverse order.
 */
#include "core/qfl/RenderDeadline.h"

namespace qfl
{
namespace
{
thread_local RenderDeadline::Clock::time_point deadline = RenderDeadline::none();
} // namespace

RenderDeadline::Scope::Scope (Clock::time_point newDeadline) noexcept : outer (deadline)
{
    deadline = newDeadline;
}

RenderDeadline::Scope::~Scope()
{
    deadline = outer;
}

RenderDeadline::Clock::time_point RenderDeadline::get() noexcept
{
    return deadline;
}

bool RenderDeadline::leavesTimeFor (double seconds) noexcept
{
    // Without a deadline the clock isn't read.
    if (deadline == none())
        return true;
    return Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds))
           <= deadline;
}

} // namespace qfl
