#pragma once

#include <juce_core/juce_core.h>

/** Lengths given as a percentage of another length, the way the layouts size everything from the
    component's width or height. The variants differ only in how they turn the result into pixels;
    each layout keeps the one it was drawn with, so that nothing moves by a pixel. */
namespace QFProportions
{
/** percent % of length, unrounded. */
inline float percentOf (float length, float percent)
{
    return length * percent / 100.0f;
}

/** percent % of length, truncated towards zero. */
inline int truncatedPercentOf (float length, float percent)
{
    return (int) (length * percent / 100.0f);
}

inline int truncatedPercentOf (int length, float percent)
{
    return truncatedPercentOf ((float) length, percent);
}

/** The same worked out in double precision, for layouts whose percentages are doubles. */
inline int truncatedPercentOf (int length, double percent)
{
    return (int) (length * percent / 100.0);
}

/** truncatedPercentOf, but never below zero. */
inline int clampedPercentOf (int length, float percent)
{
    return juce::jmax (0, truncatedPercentOf (length, percent));
}
} // namespace QFProportions
