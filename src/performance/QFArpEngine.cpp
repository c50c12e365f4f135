#include "performance/QFArpEngine.h"

QFArpEngine::QFArpEngine (QFManager& owner, QFLayer& owningLayer) : manager (owner), layer (owningLayer)
{
    juce::ignoreUnused (manager, layer);
}

void QFArpEngine::saveToXml (juce::XmlElement&, bool) const {}

void QFArpEngine::loadFromXml (const juce::XmlElement&, bool) {}

void QFArpEngine::processMidiInput (const juce::MidiBuffer&) {}

void QFArpEngine::renderSteps (juce::MidiBuffer&, int) {}

void QFArpEngine::flushNoteOffs (int, juce::MidiBuffer&) {}

void QFArpEngine::setStepSamples (double) noexcept {}

void QFArpEngine::resetRun() noexcept {}
