#include "performance/QFChordEngine.h"

QFChordEngine::QFChordEngine (QFMidiManager& midi) : midiManager (midi)
{
    juce::ignoreUnused (midiManager);
}

void QFChordEngine::saveToXml (juce::XmlElement&) const {}

void QFChordEngine::loadFromXml (const juce::XmlElement&) {}

void QFChordEngine::prepare (double) {}

void QFChordEngine::process (juce::MidiBuffer&, int) {}
