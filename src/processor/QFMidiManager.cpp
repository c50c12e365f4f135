#include "processor/QFMidiManager.h"

QFMidiManager::QFMidiManager (QFManager& owner) : mpeKeyboard (juce::MPEZoneLayout()), manager (owner)
{
    juce::ignoreUnused (manager);
}

void QFMidiManager::processMidi (juce::MidiBuffer&) {}
