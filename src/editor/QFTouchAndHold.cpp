/*
 * Delays a press with a timer: start stores a copy, and the callback hands that copy to onHold.
 */
#include "editor/QFTouchAndHold.h"

QFTouchAndHold::~QFTouchAndHold()
{
    stopTimer();
}

void QFTouchAndHold::start (const juce::MouseEvent& event)
{
    press = std::make_unique<juce::MouseEvent> (event);
    startTimer (holdMilliseconds);
}

void QFTouchAndHold::timerCallback()
{
    // JUCE timers repeat until stopped; stopping before the handler lets it call start again.
    stopTimer();
    if (onHold && press != nullptr)
        onHold (*press);
}
