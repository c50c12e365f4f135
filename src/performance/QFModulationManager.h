#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class QFState;
class QFMidiManager;

/** The modulation routing of one state: which source drives which destination parameter.

    Least form: an empty routing with the calls the state makes; links, controller sources and the
    stored form come with the routing's own issue. */
class QFModulationManager
{
public:
    QFModulationManager (QFState& state, QFMidiManager* midiManager);

    /** Audio thread, first thing of every render sub-block. */
    void processMidi (const juce::MidiBuffer& subBlockMidi);

    /** Removes every link; the state's destructor calls it first. */
    void clear();

    /** Removes every link whose destination belongs to the layer. */
    void removeModulationsOfLayer (int layer);

    /** Appends "Modulations" with one "M" per link. */
    void saveToXml (juce::XmlElement& parent) const;
    /** Adds the links of the root's "Modulations" child. */
    void loadFromXml (const juce::XmlElement& root);

private:
    QFState& state;
    QFMidiManager* midiManager;
};
