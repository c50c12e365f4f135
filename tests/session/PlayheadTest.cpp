/*
 * Checks how a playhead turns sample rate and tempo into note and loop lengths in samples, and how
 * a tempo change moves its position. The fixture hands the playhead a lock owned by the test, so
 * one case can hold that lock and watch whether setTempo waits. The other cases set rate and
 * tempo, then read the public tables and position.
 */
#include "session/QFPlayhead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
struct PlayheadFixture : ::testing::Test
{
    juce::CriticalSection lock;
    // Declared after the lock it refers to, so it is built later and destroyed earlier.
    QFPlayhead playhead { lock };
};
} // namespace

TEST_F (PlayheadFixture, TablesAtCommonRates)
{
    struct Case
    {
        double rate, tempo, wholeNote, sixteenth, eighthTriplet, fourBars, dottedWhole, sixtyFourthTriplet;
    };
    const Case cases[] = {
        { 48000.0, 120.0, 96000.0, 6000.0, 8000.0, 384000.0, 144000.0, 1000.0 },
        { 44100.0, 120.0, 88200.0, 5512.5, 7350.0, 352800.0, 132300.0, 918.75 },
        { 44100.0, 90.0, 117600.0, 7350.0, 9800.0, 470400.0, 176400.0, 1225.0 },
    };
    for (const auto& c : cases)
    {
        playhead.setSampleRate (c.rate);
        playhead.setTempo (c.tempo);
        // At 48000 Hz and 120 BPM a quarter note lasts half a second, 24000 samples, so a whole
        // note is 96000.
        EXPECT_DOUBLE_EQ (playhead.samplesPerWholeNote, c.wholeNote);
        EXPECT_DOUBLE_EQ (playhead.samplesPerQuarterNote, c.wholeNote / 4);
        EXPECT_DOUBLE_EQ (playhead.noteLengths[(size_t) QFNoteLength::sixteenth], c.sixteenth);
        EXPECT_DOUBLE_EQ (playhead.noteLengths[(size_t) QFNoteLength::eighthTriplet], c.eighthTriplet);
        EXPECT_DOUBLE_EQ (playhead.noteLengths[(size_t) QFNoteLength::wholeDotted], c.dottedWhole);
        EXPECT_DOUBLE_EQ (playhead.noteLengths[(size_t) QFNoteLength::sixtyFourthTriplet], c.sixtyFourthTriplet);
        EXPECT_DOUBLE_EQ (playhead.loopLengths[(size_t) QFLoopLength::fourBars], c.fourBars);
        EXPECT_DOUBLE_EQ (playhead.loopLengths[(size_t) QFLoopLength::sixteenthBar], c.wholeNote / 16);
    }
}

TEST_F (PlayheadFixture, TempoChangeRescalesThePosition)
{
    playhead.setSampleRate (48000.0);
    playhead.position = 48000;
    playhead.setTempo (60.0);
    // Halving the tempo from 120 doubles every length, so the position doubles to stay at the same
    // musical point.
    EXPECT_EQ (playhead.position, 96000);
    EXPECT_DOUBLE_EQ (playhead.samplesPerWholeNote, 192000.0);

    playhead.position = 1001;
    playhead.setTempo (180.0); // ratio 1/3 rounds down
    EXPECT_EQ (playhead.position, 333);
}

TEST_F (PlayheadFixture, SameTempoTakesNoLock)
{
    playhead.position = 12345;
    std::thread holder;
    {
        // The lock is re-entrant, so only a call from another thread would really wait for it.
        const juce::ScopedLock heldElsewhere (lock);
        bool returned = false;
        holder = std::thread (
            [&]
            {
                playhead.setTempo (120.0);
                returned = true;
            });
        holder.join(); // would block forever if setTempo waited for the lock
        EXPECT_TRUE (returned);
    }
    EXPECT_EQ (playhead.position, 12345);
}

TEST_F (PlayheadFixture, UnusableHostTempoKeepsTheLastValidOne)
{
    playhead.setSampleRate (48000.0);
    playhead.setTempo (90.0);
    playhead.position = 48000;
    // NaN compares false with everything, so a plain "not above zero" test would let it through.
    const double unusable[] = { 0.0,
                                -0.0,
                                -120.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity() };
    for (const double bpm : unusable)
    {
        playhead.setTempo (bpm);
        EXPECT_EQ (playhead.tempo, 90.0) << bpm;
        EXPECT_EQ (playhead.position, 48000) << bpm;
        EXPECT_DOUBLE_EQ (playhead.samplesPerWholeNote, 128000.0) << bpm;
    }

    // A tiny but valid tempo keeps the tables finite and the position representable.
    playhead.position = std::numeric_limits<juce::int64>::max() / 2;
    // The position would grow by 90 / 1.0e-300, far beyond 64 bits, and is expected to restart at
    // 0.
    playhead.setTempo (1.0e-300);
    EXPECT_EQ (playhead.tempo, 1.0e-300);
    EXPECT_EQ (playhead.position, 0);
}
