/*
 * Decides between stand-alone program and plug-in host by whether a JUCE application object
 * exists, unless a scoped override has put a fixed answer in the shared atomic.
 */
#include "core/QFProcessIdentity.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
// -1: ask for the application object; 0 or 1: the answer a test has fixed.
constexpr int noStandaloneOverride = -1;
std::atomic<int> standaloneOverride { noStandaloneOverride };
} // namespace

namespace QFProcessIdentity
{
const juce::String processUuid = juce::Uuid().toString();

bool isStandaloneApplication()
{
    const int fixedAnswer = standaloneOverride.load (std::memory_order_relaxed);
    if (fixedAnswer != noStandaloneOverride)
        return fixedAnswer != 0;
    return juce::JUCEApplicationBase::getInstance() != nullptr;
}

// The exchange returns the answer it replaces, so nested overrides, ended in reverse order, lead
// back to -1.
ScopedStandaloneOverride::ScopedStandaloneOverride (bool standalone)
    : previous (standaloneOverride.exchange (standalone ? 1 : 0))
{
}

ScopedStandaloneOverride::~ScopedStandaloneOverride()
{
    standaloneOverride.store (previous);
}
} // namespace QFProcessIdentity
