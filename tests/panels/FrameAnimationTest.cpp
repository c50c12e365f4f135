#include "panels/QFEditorSelector.h"
#include "panels/QFSwitchButton.h"

#include "support/EditorRig.h"

#include <gtest/gtest.h>

// The animations are driven here through their timer callbacks, one call per tick.

namespace
{
/** Ticks until the component's timer stops (at most a bound); the positions seen after each tick. */
template <typename Component, typename Read>
auto tickUntilStopped (Component& component, Read read)
{
    std::vector<decltype (read())> seen;
    for (int tick = 0; tick < 100 && component.isTimerRunning(); ++tick)
    {
        component.timerCallback();
        seen.push_back (read());
    }
    return seen;
}
} // namespace

TEST (FrameAnimation, TheSelectorHighlightGlidesInEightStepsAndEndsOnItsTarget)
{
    testsupport::EditorRig rig;
    auto& editorState = rig.getManager().getEditorState();
    QFEditorSelector selector (rig.getManager());
    selector.setSize (770, 40); // buttons 110 wide
    ASSERT_EQ (selector.highlightX, 0);

    editorState.setCurrentPanel (QFEditorPanel::master);
    selector.moveHighlight (false);
    ASSERT_TRUE (selector.isTimerRunning());
    const auto read = [&] { return selector.highlightX; };

    // 660 / 8 truncates to 82: the last step makes up the remainder.
    for (int tick = 1; tick <= 2; ++tick)
    {
        selector.timerCallback();
        EXPECT_EQ (selector.highlightX, 82 * tick);
    }

    // A new page mid-glide: eight steps from where it is, toward the new button.
    editorState.setCurrentPanel (QFEditorPanel::effects);
    selector.moveHighlight (false);
    EXPECT_EQ (selector.highlightTargetX, 110);
    const auto seen = tickUntilStopped (selector, read);
    ASSERT_EQ (seen.size(), 8u);
    EXPECT_EQ (seen[0], 164 - 6); // (110 - 164) / 8 truncates to -6
    EXPECT_EQ (seen.back(), 110);
    EXPECT_FALSE (selector.isTimerRunning());

    // Resizing snaps without animation.
    editorState.setCurrentPanel (QFEditorPanel::master);
    selector.moveHighlight (false);
    selector.setSize (700, 40);
    EXPECT_EQ (selector.highlightX, 600);
    EXPECT_EQ (selector.stepsLeft, 0);
}

TEST (FrameAnimation, TheSwitchKnobGlidesInTenStepsAndTurnsBackMidGlide)
{
    QFSwitchButton toggle;
    toggle.setSize (100, 40);
    const float offX = (100.0f - 28.1f) / 2.0f;
    const float onX = offX + 28.1f - 22.0f;
    EXPECT_FLOAT_EQ (toggle.knobX, offX);

    // Toggling alone leaves the knob where it is until a tick.
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (toggle.knobX, offX);

    toggle.startTimer (8);
    for (int tick = 0; tick < 4; ++tick)
        toggle.timerCallback();
    EXPECT_NEAR (toggle.knobX, offX + 0.4f * (onX - offX), 1.0e-4f);

    toggle.setToggleState (false, juce::dontSendNotification);
    const auto seen = tickUntilStopped (toggle, [&] { return toggle.knobX; });
    ASSERT_EQ (seen.size(), 10u);
    EXPECT_EQ (seen.back(), toggle.getKnobRestX());
    EXPECT_FLOAT_EQ (seen.back(), offX);
    EXPECT_FALSE (toggle.isTimerRunning());

    // A resize puts the knob at rest at once.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setSize (100, 40);
    toggle.resized();
    EXPECT_FLOAT_EQ (toggle.knobX, onX);
}
