#pragma once

#include "core/QFGlobalSettings.h"

namespace testsupport
{
/** Sets the process-wide font size setting (in memory only) for the scope's duration. */
class ScopedExtraFontHeight
{
public:
    explicit ScopedExtraFontHeight (int percent)
        : previous (QFGlobalSettings::getInstance().extraFontHeight.exchange (percent))
    {
    }
    ~ScopedExtraFontHeight() { QFGlobalSettings::getInstance().extraFontHeight = previous; }

private:
    int previous;
};
} // namespace testsupport
