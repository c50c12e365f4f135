#pragma once

#include <juce_core/juce_core.h>

class QFManager;
class QFLayer;

/** A layer's arpeggiator.

    Least form: only the construction and the stored form's calls that the layer makes; the
    arpeggiator itself and what the "Arp" element holds come with its own issue. */
class QFArpEngine
{
public:
    QFArpEngine (QFManager& manager, QFLayer& layer);

    /** Fills the layer's "Arp" element; this form writes nothing into it. */
    void saveToXml (juce::XmlElement& arp, bool asPattern) const;
    /** Reads the layer's "Arp" element; this form keeps its defaults. */
    void loadFromXml (const juce::XmlElement& arp, bool asPattern);

private:
    QFManager& manager;
    QFLayer& layer;
};
