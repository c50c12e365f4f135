/*
 * Moves a toggle switch's knob by timer, asking for the rest position anew on each tick so that a
 * toggle in mid-glide redirects it.
 */
#include "panels/QFGlidingSwitch.h"

QFGlidingSwitch::QFGlidingSwitch (int animationSteps) : juce::Button ({}), QFKnobGlide (animationSteps)
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QFGlidingSwitch::timerCallback()
{
    if (! glideToward (getKnobRestX()))
        stopTimer();
    repaint();
}
