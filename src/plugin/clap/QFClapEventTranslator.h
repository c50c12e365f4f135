#pragma once

#include "plugin/clap/QFClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

class QFClapPlayHead;

/** Turns the host's input events into the processor's MIDI, and the MIDI the processor leaves in
    its buffer into the host's output events. Runs on the audio thread: nothing here allocates as
    long as the MIDI buffer was sized beforehand.

    The note input takes CLAP notes and MIDI 1.0 (MPE included, which the processor reads from MIDI
    channels). Note expressions have no counterpart in the processor and are skipped, as are
    parameter, SysEx and MIDI 2.0 events. */
class QFClapEventTranslator
{
public:
    /** The only note port in each direction. */
    static constexpr int notePortIndex = 0;

    /** Adds the input events that fall in the window [windowStart, windowStart + windowLength) of
        a block of blockLength samples to midi, at positions relative to the window. Events timed
        past the block's end count as its last sample. Transport events go to the play head. */
    static void readInput (const qfclap::InputEvents& input, uint32_t blockLength, uint32_t windowStart,
                           uint32_t windowLength, juce::MidiBuffer& midi, QFClapPlayHead& playHead);

    /** Sends the MIDI channel messages in midi to the host, timed from windowStart; stops when the
        host's list takes no more. */
    static void writeOutput (const juce::MidiBuffer& midi, uint32_t windowStart, const qfclap::OutputEvents& output);

private:
    static void addEvent (const qfclap::EventHeader& event, int position, juce::MidiBuffer& midi,
                          QFClapPlayHead& playHead);
    static void addNote (const qfclap::NoteEvent& note, int position, juce::MidiBuffer& midi);
    static void addNoteOff (const qfclap::NoteEvent& note, int velocity, int position, juce::MidiBuffer& midi);
    static void addMidi (const qfclap::MidiEvent& event, int position, juce::MidiBuffer& midi);
};
