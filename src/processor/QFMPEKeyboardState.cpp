/*
 * Hands the zone layout to the JUCE instrument and leaves MIDI buffers untouched.
 */
#include "processor/QFMPEKeyboardState.h"

QFMPEKeyboardState::QFMPEKeyboardState (juce::MPEZoneLayout layout) : juce::MPEInstrument (layout) {}

void QFMPEKeyboardState::processNextMidiBuffer (juce::MidiBuffer&) {}
