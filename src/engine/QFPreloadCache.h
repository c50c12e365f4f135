#pragma once

#include <juce_core/juce_core.h>

/** The blocks that every sound preloads at the ends of its regions, filled by a reader thread.

    Least form: only the construction the instance manager makes; the reader thread and the block
    store come with the cache's own issue. */
class QFPreloadCache
{
public:
    explicit QFPreloadCache (const juce::String& threadName);

    const juce::String& getThreadName() const noexcept { return threadName; }

private:
    juce::String threadName;
};
