#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qfl
{

/** Puts queued messages in front of a block's own events: midi ends up holding the queued
    messages, then midi's events from sample position 0 on, in order. queued is used as the
    working buffer and holds the same result afterwards.

    The result is copied back rather than swapped in, so that midi keeps its own storage and
    queued keeps the room its owner reserved: the audio thread then merges without allocating. */
inline void putInFront (juce::MidiBuffer& queued, juce::MidiBuffer& midi)
{
    queued.addEvents (midi, 0, -1, 0);
    midi.clear();
    midi.addEvents (queued, 0, -1, 0);
}

} // namespace qfl
