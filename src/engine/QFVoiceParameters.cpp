/*
 * Installs each connection as it joins the voice's list, and turns the octave entry into
 * semitones.
 */
#include "engine/QFVoiceParameters.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>

void QFVoiceParameters::connect (QFParameterBase& source, QFParameter& copy)
{
    connections.emplace_back (source, copy).install();
}

void QFVoiceParameters::connect (QFParameterBase& source, QFParameter& destination,
                                 std::shared_ptr<QFModulationState> state)
{
    connections.emplace_back (source, destination, std::move (state)).install();
}

int QFVoiceParameters::getOctaveSemitones() const
{
    // An entry beyond the table falls to its nearest end: 7 becomes entry 4, which is 24 semitones
    // up.
    const auto entry = std::clamp (octave.getTyped(), 0, (int) std::size (octaveOffsets) - 1);
    return octaveOffsets[entry];
}
