/*
 * Steps a knob position toward its target while counting down stepsLeft; the caller supplies the
 * ticks.
 */
#include "panels/QFKnobGlide.h"

#include <juce_core/juce_core.h>

void QFKnobGlide::settleAt (float restX) noexcept
{
    knobX = knobTargetX = restX;
    stepsLeft = 0;
}

bool QFKnobGlide::glideToward (float restX) noexcept
{
    // Only a new target recomputes the step, so four steps from 2 to 14 move the knob by 3 each.
    if (! juce::approximatelyEqual (restX, knobTargetX))
    {
        knobTargetX = restX;
        if (animationSteps > 0)
        {
            stepsLeft = animationSteps;
            stepSize = (restX - knobX) / (float) animationSteps;
        }
        else
        {
            knobX = restX;
            stepsLeft = 0;
        }
    }

    if (stepsLeft > 0)
    {
        --stepsLeft;
        knobX = stepsLeft == 0 ? restX : knobX + stepSize;
    }
    return stepsLeft > 0;
}
