#include "performance/QFModulationEngine.h"

#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <cmath>

const std::array<float, QFModulationEngine::numSteps> QFModulationEngine::defaultStepValues {
    0.2f, 0.5f, 0.9f, 0.1f, 0.7f, 0.3f, 0.4f, 0.8f, 0.6f, 0.0f, 0.5f, 0.2f, 0.1f, 0.3f, 0.7f, 0.8f,
    0.4f, 0.9f, 0.6f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.0f, 0.1f, 0.2f,
};

QFModulationEngine::QFModulationEngine (QFManager& owner, juce::uint8 engineIndex)
    : tempoSync (! QFProcessor::isStandaloneApplication()), manager (owner), index (engineIndex)
{
    prepare();
}

void QFModulationEngine::prepare()
{
    phaseIncrement = (double) frequency / manager.getPlayhead().sampleRate;
}

void QFModulationEngine::process (juce::AudioBuffer<float>& subBlock)
{
    phase = std::fmod (phase + phaseIncrement * subBlock.getNumSamples(), 1.0);
}

void QFModulationEngine::saveToXml (juce::XmlElement&) const {}

void QFModulationEngine::loadFromXml (const juce::XmlElement*, QFSerializationMode) {}
