#pragma once

#include "panels/QFKnobGlide.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the on/off switches share: a click toggles them, and each tick of their timer glides the
    knob one step toward where it rests for the present state, stopping the timer once it is there.
    Owners start the timer whenever the state changes. Message thread only. */
class QFGlidingSwitch : public juce::Button, public juce::Timer, public QFKnobGlide
{
public:
    /** The knob's left edge at rest for the present state. */
    virtual float getKnobRestX() const = 0;

    void timerCallback() override;

protected:
    explicit QFGlidingSwitch (int animationSteps);

    /** Puts the knob at rest at once, as after a change of size. */
    void settleKnob() noexcept { settleAt (getKnobRestX()); }
};
