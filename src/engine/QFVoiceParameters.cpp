#include "engine/QFVoiceParameters.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>

void QFVoiceParameters::connect (QFParameterBase& source, QFParameter& copy)
{
    jassert (connections.size() < connections.capacity()); // growing would allocate on the audio thread
    connections.emplace_back (source, copy).install();
}

int QFVoiceParameters::getOctaveSemitones() const
{
    const auto entry = std::clamp (octave.getTyped(), 0, (int) std::size (octaveOffsets) - 1);
    return octaveOffsets[entry];
}
