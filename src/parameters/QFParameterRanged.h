#pragma once

#include "parameters/QFParameter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

/** A parameter with a typed range min..max.

    Floating-point ranges map linearly (min + v x (max - min)) and store any typed value unclamped.
    Integer ranges split 0..1 into max - min + 1 equal steps and store the centre of a step, so
    that a stored value reads back exactly after rounding errors. */
template <typename T>
class QFParameterRanged : public QFParameter
{
public:
    QFParameterRanged (float defaultNormalisedValue, T minimum, T maximum) noexcept
        : QFParameter (defaultNormalisedValue), min (minimum), max (maximum)
    {
    }

    T getMin() const noexcept { return min; }
    T getMax() const noexcept { return max; }

    /** The typed value of a normalised value. An integer read is limited to min..max: modulation
        can deliver exactly 1.0 (or overshoot), and readers index tables with these values. */
    T typedValue (float normalised) const noexcept
    {
        if constexpr (std::is_integral_v<T>)
        {
            const auto steps = (double) max - (double) min + 1.0;
            const auto offset = std::floor ((double) normalised * steps);
            return (T) std::clamp ((double) min + offset, (double) min, (double) max);
        }
        else
        {
            return (T) (min + (T) normalised * (max - min));
        }
    }

    /** The normalised value that stores a typed value (not clamped for floating-point ranges). */
    float normalisedValue (T typed) const noexcept { return normalisedIn (typed, min, max); }

    /** The same rule for a range that no parameter holds yet, as tables build parameters with it. */
    static float normalisedIn (T typed, T minimum, T maximum) noexcept
    {
        if constexpr (std::is_integral_v<T>)
            return (float) (((double) typed - (double) minimum + 0.5) / ((double) maximum - (double) minimum + 1.0));
        else
            return (float) ((typed - minimum) / (maximum - minimum));
    }

    T getTyped() const { return typedValue (getValue()); }
    T getStoredTyped() const noexcept { return typedValue (getStoredValue()); }
    void setStoredTyped (T typed) noexcept { setStoredValue (normalisedValue (typed)); }

private:
    const T min;
    const T max;
};
