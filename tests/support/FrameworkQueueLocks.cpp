/*
 * Finds the mutexes by making sample calls under ThreadCallCounter and checking that each kind of
 * call raises the count.
 */
#include "support/FrameworkQueueLocks.h"

#include "support/ThreadCallCounter.h"

#include <juce_events/juce_events.h>

namespace testsupport
{
namespace
{
struct IdleTimer : juce::Timer
{
    void timerCallback() override {}
};
} // namespace

bool watchFrameworkQueueLocks()
{
    static const bool found = []
    {
        const int none = ThreadCallCounter::watchLocksTakenBy ([] {});
        const int posting = ThreadCallCounter::watchLocksTakenBy ([] { juce::MessageManager::callAsync ([] {}); });
        const int timing = ThreadCallCounter::watchLocksTakenBy (
            []
            {
                IdleTimer timer;
                timer.startTimer (60 * 1000);
                timer.stopTimer();
            });
        // An empty call must count nothing; posting, then timing, must each exceed the count
        // before it, or the answer is false.
        return none == 0 && posting > none && timing > posting;
    }();
    return found;
}
} // namespace testsupport
