#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** One chord type of the chord dictionary: its names and its intervals in semitones above the
    played key, lowest first. */
struct QFChordDefinition
{
    const char* name;
    const char* shortName;
    std::vector<juce::uint8> intervals;
};

/** The chord types in the order the chords page lists them; the position is the stored chord type. */
extern const std::array<QFChordDefinition, 52> chordDictionary;
