#pragma once

#include <juce_core/juce_core.h>

#include <set>

/** The order of every set of library keys: the framework's natural comparison without case. Runs
    of digits compare by value ("Preset 2" before "Preset 10"), letters after upper-casing, and a run
    of whitespace counts as one; keys that differ only in letter case are one key. */
struct QFKeyOrder
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return a.compareNatural (b, false) < 0;
    }
};

/** Preset keys, favourites, a pack's presets or group keys, in the order they are shown, stored and
    counted by program change. */
using QFKeySet = std::set<juce::String, QFKeyOrder>;

/** True when two keys are one key of a set. */
inline bool isSameKey (const juce::String& a, const juce::String& b) noexcept
{
    return a.compareNatural (b, false) == 0;
}
