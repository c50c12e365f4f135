#pragma once

#include "processor/QFMPEKeyboardState.h"

#include <juce_audio_basics/juce_audio_basics.h>

class QFManager;

/** Per-instance keeper of MIDI settings and MIDI-side state. */
class QFMidiManager
{
public:
    explicit QFMidiManager (QFManager& owner);

    /** Audio thread, once per block after the keyboard states have added their notes. */
    void processMidi (juce::MidiBuffer& midi);

    juce::MidiKeyboardState mappingKeyboardState;
    juce::MidiKeyboardState keyboardState;
    QFMPEKeyboardState mpeKeyboard;

private:
    QFManager& manager;
};
