#pragma once

#include "parameters/QFParameterRanged.h"

/** A bipolar ranged parameter over -1..1, such as a pan position. */
template <typename T = float>
class QFParameterRangedUnit : public QFParameterRanged<T>
{
public:
    explicit QFParameterRangedUnit (float defaultNormalisedValue) noexcept
        : QFParameterRanged<T> (defaultNormalisedValue, T (-1), T (1))
    {
    }
};
