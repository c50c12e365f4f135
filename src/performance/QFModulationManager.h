#pragma once

#include "performance/QFModulationDestDescriptor.h"
#include "performance/QFModulationSourceCC.h"
#include "performance/QFModulationSourceDescriptor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class QFState;
class QFLayer;
class QFMidiManager;
class QFSamplerVoice;
class QFParameter;
class QFVoiceParameters;

/** The modulation routing of one state: which source drives which destination parameter.

    Least form: the controller sources and the look-ups that turn descriptors into the live source
    objects and parameters of a state or of a voice, with the calls the state makes, and the
    connection of a plain voice's parameter copies to its layer; links, the controller input and
    the stored form come with the routing's own issue. */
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

    /** Audio thread, at the start of each plain voice: drops the voice's old connections and feeds
        the eight parameter copies of the voice from the layer's parameters, so that the voice
        reads the layer's (modulated) values. This form connects no links to the voice. */
    void connectVoice (QFLayer& layer, QFSamplerVoice& voice, int midiChannel);

    /** Audio thread, at the start of each MPE note: as connectVoice, for the parameter block of an
        MPE voice (which also holds the note's own expression sources). */
    void connectMPEVoice (QFLayer& layer, QFVoiceParameters& voice, int midiChannel);

    /** The state whose routing this is; through it the layers reach the modulation engines. */
    QFState& getState() const noexcept { return state; }

    /** Appends "Modulations" with one "M" per link. */
    void saveToXml (juce::XmlElement& parent) const;
    /** Adds the links of the root's "Modulations" child. */
    void loadFromXml (const juce::XmlElement& root);

    /** The source object a descriptor names in a state: the state's controller source of that
        controller number (made on first use; the channel plays no part), the output of one of the
        state's engines, or the zero source for the MPE kinds and macro knobs. Never null. */
    static QFModulationSource* resolveSource (QFState& state, const QFModulationSourceDescriptor& source);

    /** The shared parameter a destination names in a state: the layer stack's volume/pan State,
        the layer's own parameters, the parameter with the descriptor's hash in the common State
        of an effect slot, or the master volume. Null when the state has no such parameter (an
        index outside the state, or a hash the slot's effect does not carry). */
    static QFParameter* resolveDestination (QFState& state, const QFModulationDestDescriptor& destination);

    /** The per-voice counterpart of resolveDestination for a voice playing on midiChannel (1..16):
        the own States of the instances that the layer's stack keeps for that channel, or the
        voice's own parameter copies. Null for master destinations (they have no per-voice form)
        and wherever resolveDestination gives null. The voice is given by its parameter block,
        which holds its parameter copies. */
    static QFParameter* resolveVoiceDestination (QFVoiceParameters& voice, QFState& state, int midiChannel,
                                                 const QFModulationDestDescriptor& destination);

    /** The voice's own source of an MPE kind (strike, lift, bend, pressure, timbre); the zero
        source for any other kind. */
    static QFModulationSource* resolveVoiceSource (QFVoiceParameters& voice, const QFModulationSourceDescriptor& source);

    /** The controller sources made so far, in the order they were made. */
    const std::vector<std::unique_ptr<QFModulationSourceCC>>& getCCSources() const noexcept { return ccSources; }

private:
    /** The first controller source with this number, or a new one appended with value 0. */
    QFModulationSourceCC& findOrAddCCSource (int ccNumber, int channel);

    QFState& state;
    QFMidiManager* midiManager;
    // Links hold pointers to these: each lives at its own address for the manager's whole life.
    std::vector<std::unique_ptr<QFModulationSourceCC>> ccSources;
};
