#include "engine/QFReadCache.h"

#include <juce_core/juce_core.h>

QFReadCache::QFReadCache (QFPreloadCache& preload) : preloadCache (preload)
{
    juce::ignoreUnused (preloadCache);
}
