#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** One scale of the chord engine: where each semitone above the key goes when a chord tone is
    snapped into the scale. Entry r is the semitone above the key that semitone r is moved to; the
    map alone decides, ties and odd neighbours included. */
struct QFScaleDefinition
{
    static constexpr int semitonesPerOctave = 12;

    const char* name;
    std::array<juce::uint8, semitonesPerOctave> snap;
};

/** The scales in the order the chords page lists them; the position is the stored scale. */
extern const std::array<QFScaleDefinition, 42> scaleTable;
