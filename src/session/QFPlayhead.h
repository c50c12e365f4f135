#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Note values from 1/1 dotted down to the 1/64 triplet: for each of 1/1 .. 1/64, the dotted, the
    straight and the triplet value. The index is what documents store. */
enum class QFNoteLength : int
{
    wholeDotted,
    whole,
    wholeTriplet,
    halfDotted,
    half,
    halfTriplet,
    quarterDotted,
    quarter,
    quarterTriplet,
    eighthDotted,
    eighth,
    eighthTriplet,
    sixteenthDotted,
    sixteenth,
    sixteenthTriplet,
    thirtySecondDotted,
    thirtySecond,
    thirtySecondTriplet,
    sixtyFourthDotted,
    sixtyFourth,
    sixtyFourthTriplet,
    count
};

/** Loop lengths from 1/16 bar to 16 bars (bars of four quarter notes). */
enum class QFLoopLength : int
{
    sixteenthBar,
    eighthBar,
    quarterBar,
    halfBar,
    oneBar,
    twoBars,
    fourBars,
    eightBars,
    sixteenBars,
    count
};

/** The instance's record of musical time: sample rate, tempo, transport, host position and the
    note-length and loop-length tables in samples at the current tempo.

    Tempo and transport changes take the processor's callback lock, which the framework already
    holds (recursively) around every block; readers that need tempo and tables to agree take it too.
*/
class QFPlayhead
{
public:
    static constexpr int numNoteLengths = (int) QFNoteLength::count;
    static constexpr int numLoopLengths = (int) QFLoopLength::count;
    static constexpr double defaultTempo = 120.0;
    static constexpr double defaultSampleRate = 44100.0;
    /** A rescaled position beyond this (2^62 samples) starts again at 0. */
    static constexpr double maxPosition = 4611686018427387904.0;

    /** Multipliers of a whole note, in QFNoteLength order. */
    static const std::array<double, numNoteLengths> noteLengthFactors;
    /** Multipliers of a whole note (one bar), in QFLoopLength order. */
    static const std::array<double, numLoopLengths> loopLengthFactors;

    explicit QFPlayhead (const juce::CriticalSection& callbackLock);

    /** Ignores a tempo that is not a finite, positive number. */
    void setTempo (double beatsPerMinute);
    void setPlaying (bool isPlaying);
    void setSampleRate (double newSampleRate);

    double sampleRate = defaultSampleRate;
    juce::int64 position = 0;
    double samplesPerWholeNote = 0.0;
    std::array<double, numNoteLengths> noteLengths {};
    double samplesPerQuarterNote = 0.0;
    std::array<double, numLoopLengths> loopLengths {};
    const juce::CriticalSection& lock;
    double tempo = defaultTempo;
    bool playing = false;

private:
    void recomputeTables();

    JUCE_DECLARE_NON_COPYABLE (QFPlayhead)
};
