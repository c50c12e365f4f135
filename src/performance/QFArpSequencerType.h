#pragma once

/** The four lanes of the arpeggiator's step sequencer. */
enum class QFArpSequencerType : int
{
    volume = 0,
    octave = 1,
    pan = 2,
    density = 3,
};

/** How many lanes the step sequencer has: one for each QFArpSequencerType. */
inline constexpr int numArpSequencerLanes = (int) QFArpSequencerType::density + 1;
