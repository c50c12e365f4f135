#include "performance/QFXYPadEngine.h"

#include "processor/QFPlayhead.h"

#include <cmath>

QFXYPadEngine::QFXYPadEngine (QFPlayhead& playheadRecord, QFState& owner) : playhead (playheadRecord), state (owner)
{
    juce::ignoreUnused (state);
    prepare (playhead.sampleRate);
}

void QFXYPadEngine::prepare (double sampleRate)
{
    increment = (double) movementFrequency / sampleRate;
}

void QFXYPadEngine::process (int numSamples)
{
    position = std::fmod (position + increment * numSamples, 1.0);
}

void QFXYPadEngine::saveToXml (juce::XmlElement&) const {}

void QFXYPadEngine::loadFromXml (const juce::XmlElement&) {}
