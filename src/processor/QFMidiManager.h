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

    // Least form until the MIDI settings are built: nothing is stored or restored yet.
    void saveToXml (juce::XmlElement* parent);
    void loadFromXml (const juce::XmlElement* element);

    juce::MidiKeyboardState mappingKeyboardState;
    juce::MidiKeyboardState keyboardState;
    QFMPEKeyboardState mpeKeyboard;

private:
    QFManager& manager;
};
