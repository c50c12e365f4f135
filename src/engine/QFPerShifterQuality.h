#pragma once

#include "platform/QFShifterKit.h"

/** One value for each of the shifter kit's qualities: the fine one (ztxQualityFine) and the fast
    one, which every other quality counts as. */
template <typename Value>
struct QFPerShifterQuality
{
    template <typename Initial>
    QFPerShifterQuality (Initial fineValue, Initial fastValue) : fine (fineValue), fast (fastValue)
    {
    }

    Value& of (int quality) noexcept { return quality == ztxQualityFine ? fine : fast; }

    Value fine;
    Value fast;
};
