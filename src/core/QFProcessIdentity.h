#pragma once

#include <juce_core/juce_core.h>

namespace QFProcessIdentity
{
/** 32 lower-case hexadecimal digits, random, made once per process at load. The effect slot
    buttons start their drags with it and accept only drags that carry it, so a slot is never
    dropped from another plug-in module loaded into the same host. */
extern const juce::String processUuid;
} // namespace QFProcessIdentity
