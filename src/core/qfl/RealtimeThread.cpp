/*
 * Keeps one flag per thread, which Scope sets and allocationAhead() tests, beside one counter
 * shared by all threads.
 */
#include "core/qfl/RealtimeThread.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace qfl
{
namespace
{
thread_local bool realtime = false;
std::atomic<int> allocationsAhead { 0 };
} // namespace

RealtimeThread::Scope::Scope() noexcept : wasRealtime (realtime)
{
    realtime = true;
}

RealtimeThread::Scope::~Scope()
{
    // Puts back the earlier value, not false, so that leaving an inner scope keeps the outer one's
    // mark.
    realtime = wasRealtime;
}

bool RealtimeThread::isCurrent() noexcept
{
    return realtime;
}

void RealtimeThread::allocationAhead() noexcept
{
    if (! realtime)
        return;

    allocationsAhead.fetch_add (1, std::memory_order_relaxed);
    jassertfalse; // this would allocate on the audio thread: use a preallocated queue
}

int RealtimeThread::getNumAllocationsAhead() noexcept
{
    return allocationsAhead.load (std::memory_order_relaxed);
}

} // namespace qfl
