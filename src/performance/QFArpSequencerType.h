#pragma once

/** The four lanes of the arpeggiator's step sequencer. */
enum class QFArpSequencerType : int
{
    volume = 0,
    octave = 1,
    pan = 2,
    density = 3,
};
