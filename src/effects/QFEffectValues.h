#pragma once

#include "parameters/QFParameterRanged.h"

/** The current values of effect parameters in their units, as the processing reads them: the
    effective normalised value (stored or modulated, through the binding) mapped to the range. */
class QFEffectValues
{
public:
    /** The current value limited to the parameter's range. Documents are read without clamping, so
        a foreign one can hold values that the framework's processors do not accept (a chorus rate of
        100 Hz or more, a feedback beyond -1..1 that never decays); they reach the processor at the
        nearest end of the range. */
    static float withinRange (const QFParameterRanged<float>& parameter);

    /** The current step of an integer parameter, min + floor(v x (max - min + 1)), without the
        limit that the typed reading applies: the top of a modulated range reaches max + 1. */
    static int unlimitedSteps (const QFParameterRanged<int>& parameter);
};
