#include "MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The platform's single-message dispatcher, which the framework's own loops are built on.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
namespace
{
void dispatchPendingOrSleep()
{
    if (! juce::dispatchNextMessageOnSystemQueue (true))
        juce::Thread::sleep (1);
}
} // namespace

void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        dispatchPendingOrSleep();
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        dispatchPendingOrSleep();
    }
    return true;
}

int deliverPendingMessages (int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    int delivered = 0;
    while (juce::Time::getMillisecondCounter() < end && juce::dispatchNextMessageOnSystemQueue (true))
        ++delivered;
    return delivered;
}
} // namespace testsupport
