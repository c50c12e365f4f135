#pragma once

#include <juce_core/juce_core.h>

class QFMidiManager;

/** A layer's chord engine: replaces played notes by chords.

    Least form: only the construction and the stored form's calls that the layer makes; the
    chords, their processing and what the "Chords" element holds come with the engine's own
    issue. */
class QFChordEngine
{
public:
    explicit QFChordEngine (QFMidiManager& midiManager);

    /** Fills the layer's "Chords" element; this form writes nothing into it. */
    void saveToXml (juce::XmlElement& chords) const;
    /** Reads the layer's "Chords" element; this form keeps its defaults. */
    void loadFromXml (const juce::XmlElement& chords);

private:
    QFMidiManager& midiManager;
};
