#pragma once

#include <juce_core/juce_core.h>

/** The musical word lists of menus and button rows; the position of an entry is the number that
    documents and menus use (a menu's item number is the position + 1). Built once at load and
    read-only afterwards, so any thread may read them without a lock. */
namespace QFMusicalVocabulary
{
/** Tempo-synced rates of the modulation and XY pad rate menus: "1/16" .. "16". */
extern const juce::StringArray syncRateNames;
/** The five octave-selector buttons in semitones: "-24" .. "24". */
extern const juce::StringArray transposeNames;
/** The five chord-inversion buttons: "-2" .. "2". */
extern const juce::StringArray octaveNames;
/** The chord key menu: pitch class 0 "C" .. 11 "B". */
extern const juce::StringArray noteNames;
/** Note values in QFNoteLength order, from "1/1D" (dotted) to "1/64T" (triplet). */
extern const juce::StringArray noteLengthNames;
/** The rows of the arpeggiator's step sequencer, in row order. */
extern const juce::StringArray arpRowNames;
} // namespace QFMusicalVocabulary
