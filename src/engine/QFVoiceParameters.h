#pragma once

#include "performance/QFModulationSourceCC.h"
#include "performance/QFModulationSourcePitchWheel.h"
#include "processor/QFParameterEnum.h"
#include "processor/QFParameterRanged.h"
#include "processor/QFParameterRangedNorm.h"

/** A sampler voice's own copies of the layer's eight sound parameters, and the five per-note
    sources an MPE voice offers to MPE links.

    Least form: the parameter copies and the note sources that the modulation routing resolves for
    a voice; the voice's connection list and the code that fills the sources come with the voices'
    own issues. (When the connection list is added, declare it after the parameters: connections
    clear their destination's pointer when destroyed, so they must go before the parameters do.) */
class QFVoiceParameters
{
public:
    QFParameterRangedNorm<float> glide { 0.0f };
    QFParameterRanged<int> transpose { 0.5f, -12, 12 };
    QFParameterEnum<int> octave { { 0, 1, 2, 3, 4 }, 2 };
    QFParameterRanged<float> fineTune { 0.5f, -100.0f, 100.0f };
    QFParameterRangedNorm<float> attack { 0.0f };
    QFParameterRangedNorm<float> decay { 0.2f };
    QFParameterRangedNorm<float> sustain { 1.0f };
    QFParameterRangedNorm<float> release { 0.1f };

    QFModulationSourceCC strike;
    QFModulationSourceCC lift;
    QFModulationSourcePitchWheel bend;
    QFModulationSourceCC pressure;
    QFModulationSourceCC timbre;
};
