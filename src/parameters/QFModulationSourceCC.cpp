/*
 * Creates one shared source on the first call and returns it ever after.
 */
#include "parameters/QFModulationSourceCC.h"

QFModulationSourceCC& QFModulationSourceCC::getZeroSource() noexcept
{
    static QFModulationSourceCC zero;
    return zero;
}
