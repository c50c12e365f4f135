#pragma once

/** Facts of MIDI and of one instance that every level relies on, named once. */
namespace QFConstants
{
/** Layers of a state. */
inline constexpr int numLayers = 4;
/** MIDI note numbers 0..127. */
inline constexpr int numMidiNotes = 128;
/** MIDI channels 1..16. */
inline constexpr int numMidiChannels = 16;
inline constexpr int lastMidiChannel = numMidiChannels;
/** The 14-bit value of a pitch or modulation wheel at rest. */
inline constexpr int pitchWheelCentre = 8192;
/** Audio is rendered in sub-blocks of at most this many samples, cut also at every MIDI event. */
inline constexpr int maxSubBlockLength = 128;
} // namespace QFConstants
