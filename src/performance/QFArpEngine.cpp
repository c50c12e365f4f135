#include "performance/QFArpEngine.h"

QFArpEngine::QFArpEngine (QFManager& owner, QFLayer& owningLayer) : manager (owner), layer (owningLayer)
{
    juce::ignoreUnused (manager, layer);
}

void QFArpEngine::saveToXml (juce::XmlElement&, bool) const {}

void QFArpEngine::loadFromXml (const juce::XmlElement&, bool) {}
