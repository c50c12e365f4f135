#pragma once

#include <juce_core/juce_core.h>

namespace QFProcessIdentity
{
/** 32 lower-case hexadecimal digits, random, made once per process at load. The effect slot
    buttons start their drags with it and accept only drags that carry it, so a slot is never
    dropped from another plug-in module loaded into the same host. */
extern const juce::String processUuid;

/** True when this process is the stand-alone program rather than a plug-in host. */
bool isStandaloneApplication();

/** While it lives, isStandaloneApplication answers as given, so that tests can check the
    stand-alone program's rules without an application object. Message thread; not nested
    across threads. */
class ScopedStandaloneOverride
{
public:
    explicit ScopedStandaloneOverride (bool standalone);
    ~ScopedStandaloneOverride();

private:
    const int previous;
};
} // namespace QFProcessIdentity
