#include "MessagePump.h"

#include "core/qfl/MessageThreadDelivery.h"
#include "support/DisplayWakeUp.h"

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
constexpr juce::uint32 wakeUpIntervalMs = 20;

/** Delivers what waits, or sleeps a moment. While display wake-ups are on, every few milliseconds it
    first has the loop read the display, so that no window event stays unread there for long. */
class Pump
{
public:
    void dispatchPendingOrSleep()
    {
        if (const auto now = juce::Time::getMillisecondCounter(); now - lastWakeUp >= wakeUpIntervalMs)
        {
            lastWakeUp = now;
            wakeUpDisplayEvents();
        }
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

private:
    juce::uint32 lastWakeUp = juce::Time::getMillisecondCounter();
};
} // namespace

void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    Pump pump;
    while (juce::Time::getMillisecondCounter() < end)
        pump.dispatchPendingOrSleep();
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    Pump pump;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pump.dispatchPendingOrSleep();
    }
    return true;
}

int deliverPendingMessages (int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    int delivered = 0;
    for (int round = -1; round != 0 && juce::Time::getMillisecondCounter() < end;)
    {
        round = qfl::MessageThreadDelivery::deliverPending();
        while (juce::Time::getMillisecondCounter() < end && juce::dispatchNextMessageOnSystemQueue (true))
            ++round;
        delivered += round;
    }
    return delivered;
}
} // namespace testsupport
