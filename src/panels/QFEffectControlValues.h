#pragma once

class QFParameter;

/** The conversions between an effect control's value and the normalised value that its State
    parameter stores, by the parameter's kind: continuous (n = (v - min) / (max - min), not
    clamped), integer or enumerated (the centre of the k-th of max - min + 1 equal cells) and
    two-state (1 when on, 0 when off). */
namespace QFEffectControlValues
{
float toNormalised (const QFParameter& parameter, double controlValue);
double fromNormalised (const QFParameter& parameter, float normalised);
} // namespace QFEffectControlValues
