#pragma once

#include "parameters/QFModulationSource.h"

/** A per-note pitch bend as a modulation source (one in each MPE voice). */
class QFModulationSourcePitchWheel : public QFModulationSource
{
};
