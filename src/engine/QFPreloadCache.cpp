#include "engine/QFPreloadCache.h"

QFPreloadCache::QFPreloadCache (const juce::String& name) : threadName (name) {}
