#pragma once

#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "support/PlayingFixture.h"

namespace testsupport
{
/** An instance in MPE mode that sounds a constant recording on layer 0, with an MPE pressure link
    on that layer's attack: the notes of a storm list and unlist their connections in the link's
    state as they start and end. */
class MpeNoteStorm : public PlayingFixture
{
public:
    using Source = QFModulationSourceDescriptor;
    using Dest = QFModulationDestDescriptor;

    const Dest attack = Dest::layerParameter (Dest::Kind::layerAttack, 0);
    const Dest release = Dest::layerParameter (Dest::Kind::layerRelease, 0);

    MpeNoteStorm()
    {
        midiManager().setMpeEnabledSource ([] { return true; });
        addSound (describe (constant (0.25f), { 0, 127 }, 60));
        routing().addModulation (Source::mpe (Source::Kind::mpePressure), attack);
        render (1);
    }

    ~MpeNoteStorm() { midiManager().setMpeEnabledSource (nullptr); }

    QFModulationManager& routing() { return state().getModulationManager(); }

    /** One block of the storm: a note with pressure on every member channel, released in the same
        block every noteOffEvery blocks, and a controller on the master channel (which a pending
        learn takes). */
    static juce::MidiBuffer block (int number, int noteOffEvery = 1)
    {
        juce::MidiBuffer midi;
        for (int channel = 2; channel <= 16; ++channel)
        {
            const int note = 40 + (number + channel) % 40;
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), channel);
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, number % 128), 20 + channel);
            if (number % noteOffEvery == 0)
                midi.addEvent (juce::MidiMessage::noteOff (channel, note), 100 + channel);
        }
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + number % 10, 64), 200);
        return midi;
    }
};
} // namespace testsupport
