#include "performance/QFModulationManager.h"

QFModulationManager::QFModulationManager (QFState& owner, QFMidiManager* midi) : state (owner), midiManager (midi)
{
    juce::ignoreUnused (state, midiManager);
}

void QFModulationManager::processMidi (const juce::MidiBuffer&) {}

void QFModulationManager::clear() {}

void QFModulationManager::removeModulationsOfLayer (int) {}

void QFModulationManager::saveToXml (juce::XmlElement& parent) const
{
    parent.createNewChildElement ("Modulations");
}

void QFModulationManager::loadFromXml (const juce::XmlElement&) {}
