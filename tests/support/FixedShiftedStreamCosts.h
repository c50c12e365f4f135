#pragma once

#include "engine/QFShiftedStreamBudget.h"

namespace testsupport
{
/** While it lives, the budget of shifted streams takes the given costs (shares of one core) and
    lumps (seconds; by default of no size, so that a block of any length holds them) as measured
    and measures nothing: what it admits no longer depends on the machine's speed. */
class FixedShiftedStreamCosts
{
public:
    FixedShiftedStreamCosts (double fineCost, double fastCost, double fineLumpSeconds = 0.0,
                             double fastLumpSeconds = 0.0)
    {
        QFShiftedStreamBudget::fixCostsForTests (fineCost, fastCost, fineLumpSeconds, fastLumpSeconds);
    }
    ~FixedShiftedStreamCosts() { QFShiftedStreamBudget::resetForTests(); }

    /** Costs so low that real time admits every note to the fine shifter. */
    static FixedShiftedStreamCosts negligible() { return { 1.0e-6, 1.0e-7 }; }

    FixedShiftedStreamCosts (const FixedShiftedStreamCosts&) = delete;
    FixedShiftedStreamCosts& operator= (const FixedShiftedStreamCosts&) = delete;
};
} // namespace testsupport
