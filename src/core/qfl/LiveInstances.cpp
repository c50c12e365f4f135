#include "core/qfl/LiveInstances.h"

namespace qfl
{
namespace
{
// Trivially destructible: it is read by the exit handlers of the process-wide objects.
std::atomic<int> liveInstances { 0 };
} // namespace

LiveInstances::Token::Token() noexcept
{
    liveInstances.fetch_add (1, std::memory_order_relaxed);
}

LiveInstances::Token::~Token()
{
    liveInstances.fetch_sub (1, std::memory_order_release);
}

int LiveInstances::count() noexcept
{
    return liveInstances.load (std::memory_order_acquire);
}

} // namespace qfl
