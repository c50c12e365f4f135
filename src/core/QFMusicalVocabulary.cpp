#include "core/QFMusicalVocabulary.h"

namespace QFMusicalVocabulary
{
const juce::StringArray syncRateNames { "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };
const juce::StringArray transposeNames { "-24", "-12", "0", "12", "24" };
const juce::StringArray noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const juce::StringArray arpRowNames { "VOLUME", "OCTAVE", "PAN", "DENSITY" };
} // namespace QFMusicalVocabulary
