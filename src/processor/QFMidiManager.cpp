/*
 * Gives the MPE keyboard a default-constructed zone layout; MIDI blocks and XML elements pass
 * through unchanged.
 */
#include "processor/QFMidiManager.h"

QFMidiManager::QFMidiManager (QFManager& owner) : mpeKeyboard (juce::MPEZoneLayout()), manager (owner)
{
    juce::ignoreUnused (manager);
}

void QFMidiManager::processMidi (juce::MidiBuffer&) {}

void QFMidiManager::saveToXml (juce::XmlElement*) {}

void QFMidiManager::loadFromXml (const juce::XmlElement*) {}
