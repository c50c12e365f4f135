#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class QFMidiManager;

/** A layer's chord engine: replaces played notes by chords.

    Least form: the construction, the stored form's calls that the layer makes and the calls of
    the layer renderer (it is never enabled, so the renderer never has it process); the chords,
    their processing and what the "Chords" element holds come with the engine's own issue. */
class QFChordEngine
{
public:
    explicit QFChordEngine (QFMidiManager& midiManager);

    /** Stores the rate; the renderer's prepare calls it. This form keeps nothing. */
    void prepare (double sampleRate);
    /** Audio thread, once per render call while enabled: replaces notes by chords. This form
        leaves midi as it is. */
    void process (juce::MidiBuffer& midi, int numSamples);
    bool isEnabled() const noexcept { return false; }

    /** Fills the layer's "Chords" element; this form writes nothing into it. */
    void saveToXml (juce::XmlElement& chords) const;
    /** Reads the layer's "Chords" element; this form keeps its defaults. */
    void loadFromXml (const juce::XmlElement& chords);

private:
    QFMidiManager& midiManager;
};
