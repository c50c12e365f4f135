#pragma once

#include "core/qfl/File.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

class QFSoundFileHandle;

/** Guesses a recording's tempo: a number between 60 and 240 written in the file name wins when it
    is the only one; otherwise the recording's length decides which tempo makes it a whole,
    power-of-two number of beats, and among that tempo's octaves the name's number (if one fits) or
    the middle one is taken. */
class QFTempoGuess
{
public:
    static constexpr int minTempo = 60;
    static constexpr int maxTempo = 240;
    /** The guess for a recording whose length gives no tempo (an empty recording) and whose name
        gives none either. */
    static constexpr int fallbackTempo = 120;

    /** The file name without folders and extension; both "/" and "\" end a folder (a backslash
        also separates an archive from its entry). */
    static juce::String nameOf (const juce::String& fullPath);

    /** Every maximal run of decimal digits in the name that fits in 32 bits and lies in
        60..240, ascending, without duplicates. */
    static std::vector<int> findCandidates (const juce::String& name);

    /** The slowest tempo at which the recording is closest to a whole, power-of-two number of
        beats; nothing when the length or rate is not positive. */
    static std::optional<int> findLengthTempo (float lengthInSamples, float sampleRate);

    /** The tempo and its halvings down to 60 and doublings up to 240, ascending. */
    static std::vector<int> octavesOf (int tempo);

    /** Once the name has not decided: the first name number within 1 of an octave of the length
        tempo, else the octave nearest to the octaves' mean (the smaller one on a tie). */
    static int chooseAmongOctaves (const std::vector<int>& candidates, std::optional<int> lengthTempo);

    /** The whole guess from a file name and a recording (length in samples and sample rate). The
        recording is looked at only when the name does not decide. */
    template <typename RecordingLength>
    static int guess (const juce::String& fullPath, RecordingLength&& recording);
};

/** The tempo of a sample entry, from its file name and, when needed, its recording (through the
    entry's handle). Message thread. */
int guessTempo (const qfl::File& file, const QFSoundFileHandle& handle);

template <typename RecordingLength>
int QFTempoGuess::guess (const juce::String& fullPath, RecordingLength&& recording)
{
    const auto candidates = findCandidates (nameOf (fullPath));
    if (candidates.size() == 1)
        return candidates.front();

    const auto [length, rate] = recording();
    return chooseAmongOctaves (candidates, findLengthTempo (length, rate));
}
