#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The instrument behind the on-screen MPE keyboard. */
class QFMPEKeyboardState : public juce::MPEInstrument
{
public:
    explicit QFMPEKeyboardState (juce::MPEZoneLayout layout);

    /** Audio thread: merges the on-screen keyboard's messages into the block. */
    void processNextMidiBuffer (juce::MidiBuffer& midi);
};
