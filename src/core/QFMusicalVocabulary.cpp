/*
 * Builds constant lists of musical labels at load; in the numeric ones the order follows the
 * value.
 */
#include "core/QFMusicalVocabulary.h"

namespace QFMusicalVocabulary
{
const juce::StringArray syncRateNames { "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };
const juce::StringArray transposeNames { "-24", "-12", "0", "12", "24" };
const juce::StringArray octaveNames { "-2", "-1", "0", "1", "2" };
// The position is the number of semitones above C, so "A" is 9.
const juce::StringArray noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Each length takes three entries, so "1/4" is at 2 * 3 + 1 = 7.
const juce::StringArray noteLengthNames { "1/1D",  "1/1",   "1/1T", "1/2D",  "1/2",   "1/2T",  "1/4D",
                                          "1/4",   "1/4T",  "1/8D", "1/8",   "1/8T",  "1/16D", "1/16",
                                          "1/16T", "1/32D", "1/32", "1/32T", "1/64D", "1/64",  "1/64T" };
const juce::StringArray arpRowNames { "VOLUME", "OCTAVE", "PAN", "DENSITY" };
} // namespace QFMusicalVocabulary
