/*
 * Turns a parameter's current value into the number an effect works with.
 */
#include "effects/QFEffectValues.h"

#include <juce_core/juce_core.h>

float QFEffectValues::withinRange (const QFParameterRanged<float>& parameter)
{
    return juce::jlimit (parameter.getMin(), parameter.getMax(), parameter.getTyped());
}

int QFEffectValues::unlimitedSteps (const QFParameterRanged<int>& parameter)
{
    // For a range of 0..3 there are 4 steps: 0.5 gives 2 and 1.0 gives 4.
    const auto steps = (double) parameter.getMax() - (double) parameter.getMin() + 1.0;
    return parameter.getMin() + (int) std::floor ((double) parameter.getValue() * steps);
}
