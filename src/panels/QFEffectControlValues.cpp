/*
 * Picks a conversion by the parameter's dynamic type, in the same order in both directions, so
 * that a value written by one function is read back by the other. Stepped kinds share two
 * templates; a parameter of none of the tested types passes its value through unchanged.
 */
#include "panels/QFEffectControlValues.h"

#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterRanged.h"

#include <cmath>
#include <cstdint>

namespace
{
// Any fraction is cut off first. With min 0 and max 3 there are four cells, and 2 becomes 2/4 +
// 0.5/4 = 0.625.
template <typename T>
float steppedToNormalised (const QFParameterRanged<T>& parameter, double value)
{
    const auto min = (double) parameter.getMin();
    const auto cells = (double) parameter.getMax() - min + 1.0;
    return (float) ((std::trunc (value) - min) / cells + 0.5 / cells);
}

// Reverses the above: 4 * 0.625 = 2.5 is cut to 2. Storing the centre of a cell keeps small float
// errors from reaching a neighbouring step.
template <typename T>
double steppedFromNormalised (const QFParameterRanged<T>& parameter, float normalised)
{
    const auto min = (double) parameter.getMin();
    const auto cells = (double) parameter.getMax() - min + 1.0;
    return min + std::trunc (cells * (double) normalised);
}
} // namespace

float QFEffectControlValues::toNormalised (const QFParameter& parameter, double value)
{
    if (dynamic_cast<const QFParameterBool*> (&parameter) != nullptr)
        return value >= 0.5 ? 1.0f : 0.0f;
    if (const auto* stepped = dynamic_cast<const QFParameterRanged<int>*> (&parameter))
        return steppedToNormalised (*stepped, value);
    if (const auto* choice = dynamic_cast<const QFParameterRanged<std::uint64_t>*> (&parameter))
        return steppedToNormalised (*choice, value);
    // The range is subtracted in double: from -24 to 24, a value of 12 gives 36 / 48 = 0.75.
    if (const auto* continuous = dynamic_cast<const QFParameterRanged<float>*> (&parameter))
        return (float) ((value - continuous->getMin()) / ((double) continuous->getMax() - continuous->getMin()));
    return (float) value;
}

double QFEffectControlValues::fromNormalised (const QFParameter& parameter, float normalised)
{
    if (dynamic_cast<const QFParameterBool*> (&parameter) != nullptr)
        return normalised >= 0.5f ? 1.0 : 0.0;
    if (const auto* stepped = dynamic_cast<const QFParameterRanged<int>*> (&parameter))
        return steppedFromNormalised (*stepped, normalised);
    if (const auto* choice = dynamic_cast<const QFParameterRanged<std::uint64_t>*> (&parameter))
        return steppedFromNormalised (*choice, normalised);
    if (const auto* continuous = dynamic_cast<const QFParameterRanged<float>*> (&parameter))
        return continuous->getMin() + ((double) continuous->getMax() - continuous->getMin()) * normalised;
    return normalised;
}
