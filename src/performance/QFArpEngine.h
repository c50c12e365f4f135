#pragma once

#include "processor/QFPlayhead.h"

#include <juce_audio_basics/juce_audio_basics.h>

class QFManager;
class QFLayer;

/** A layer's arpeggiator.

    Least form: the construction, the stored form's calls that the layer makes and the calls of
    the layer renderer (it is never active, so the renderer never runs it); the arpeggiator itself
    and what the "Arp" element holds come with its own issue. */
class QFArpEngine
{
public:
    QFArpEngine (QFManager& manager, QFLayer& layer);

    /** Fills the layer's "Arp" element; this form writes nothing into it. */
    void saveToXml (juce::XmlElement& arp, bool asPattern) const;
    /** Reads the layer's "Arp" element; this form keeps its defaults. */
    void loadFromXml (const juce::XmlElement& arp, bool asPattern);

    static constexpr QFNoteLength defaultNoteLength = QFNoteLength::sixteenth;

    bool isActive() const noexcept { return false; }
    QFNoteLength getArpeggiatorNoteLength() const noexcept { return defaultNoteLength; }
    int getHeldCount() const noexcept { return 0; }

    // Playback, audio thread. This form plays nothing.
    /** Updates the held keys and the pedal from one block's MIDI. */
    void processMidiInput (const juce::MidiBuffer& midi);
    /** Advances the step clock over the block and writes the arpeggiator's notes into out. */
    void renderSteps (juce::MidiBuffer& out, int numSamples);
    /** Ends the notes of the current step at samplePos. */
    void flushNoteOffs (int samplePos, juce::MidiBuffer& out);
    /** Samples per step, from the play head's note-length table; set before renderSteps. */
    void setStepSamples (double samples) noexcept;
    /** Sets the half-step index and the step clock to 0. */
    void resetRun() noexcept;

private:
    QFManager& manager;
    QFLayer& layer;
};
