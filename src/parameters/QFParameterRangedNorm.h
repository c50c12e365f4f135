#pragma once

#include "parameters/QFParameterRanged.h"

/** A ranged parameter whose typed value is its normalised value: the range is 0..1. */
template <typename T = float>
class QFParameterRangedNorm : public QFParameterRanged<T>
{
public:
    explicit QFParameterRangedNorm (float defaultValue) noexcept : QFParameterRanged<T> (defaultValue, T (0), T (1)) {}
};
