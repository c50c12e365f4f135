#include "editor/QFTouchAndHold.h"

#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
struct HoldFixture : public ::testing::Test
{
    HoldFixture()
    {
        target.setSize (200, 100);
        hold.onHold = [this] (const juce::MouseEvent& press) { holds.add (press.position); };
    }

    void start (juce::Point<float> position)
    {
        // The event goes out of scope at once: the hold must keep its own copy.
        hold.start (testsupport::makeMouseEvent (target, position, juce::ModifierKeys::rightButtonModifier));
    }

    /** Starts another hold now and waits until it fires: any firing of the fixture's hold that was
        due by then has happened, since the framework's timers fire in the order they fall due. */
    bool waitForAHoldStartedNow()
    {
        QFTouchAndHold control;
        bool fired = false;
        control.onHold = [&fired] (const juce::MouseEvent&) { fired = true; };
        control.start (testsupport::makeMouseEvent (target, {}, juce::ModifierKeys::rightButtonModifier));
        return testsupport::pumpMessagesUntil ([&fired] { return fired; });
    }

    juce::Component target;
    QFTouchAndHold hold;
    juce::Array<juce::Point<float>> holds;
};
} // namespace

TEST_F (HoldFixture, FiresOnceWithThePressWhenTheTimerRunsOut)
{
    start ({ 10.0f, 20.0f });
    EXPECT_TRUE (hold.isTimerRunning());
    EXPECT_EQ (hold.getTimerInterval(), 500);
    EXPECT_TRUE (holds.isEmpty());

    // Half a second of the framework's timer: it fires, stops itself and does not fire again.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return ! holds.isEmpty(); }));
    EXPECT_FALSE (hold.isTimerRunning());
    ASSERT_TRUE (waitForAHoldStartedNow());
    ASSERT_EQ (holds.size(), 1);
    EXPECT_EQ (holds[0], juce::Point<float> (10.0f, 20.0f));
}

TEST_F (HoldFixture, AReleaseBeforeTheTimeRunsOutCallsNothing)
{
    start ({ 10.0f, 20.0f });
    // The owner stops it on the release, 300 ms in.
    hold.stopTimer();
    ASSERT_TRUE (waitForAHoldStartedNow());
    EXPECT_TRUE (holds.isEmpty());
}

TEST_F (HoldFixture, ANewStartReplacesThePressAndRestartsTheWait)
{
    start ({ 10.0f, 20.0f });
    start ({ 30.0f, 40.0f });
    EXPECT_TRUE (hold.isTimerRunning());
    ASSERT_NE (hold.getPress(), nullptr);
    EXPECT_EQ (hold.getPress()->position, juce::Point<float> (30.0f, 40.0f));

    // What the timer calls when the time runs out.
    hold.timerCallback();
    EXPECT_FALSE (hold.isTimerRunning());
    ASSERT_EQ (holds.size(), 1);
    EXPECT_EQ (holds[0], juce::Point<float> (30.0f, 40.0f));

    // Without a callback the time runs out quietly.
    hold.onHold = nullptr;
    start ({ 1.0f, 1.0f });
    hold.timerCallback();
    EXPECT_EQ (holds.size(), 1);
}
