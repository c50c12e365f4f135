/*
 * Pins the text that values get on screen: unit values, the variant for centred sliders, pan
 * positions, note names and note lengths. Tables of value and expected text run through the
 * formatting functions, with entries at and past the ends of each range. Note names are also read
 * back into numbers, because a typed name has to select the note it shows.
 */
#include "core/QFMusicalVocabulary.h"
#include "editor/QFValueText.h"
#include "session/QFMidiManager.h"
#include "session/QFPlayhead.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using U = QFUnitType;
// With this range a percent value is its own share, and decibel cases read as a plain gain.
const juce::Range<double> unitRange { 0.0, 1.0 };
} // namespace

TEST (ValueText, EachUnitReadsAsItsTableSays)
{
    // Rounding differs by unit: number takes 6.6 to 7, while hertz drops the fraction and reads
    // 440.9 as 440. Decibels are 20 * log10 of the value, so 0.5 gives -6.0; zero, negative and
    // tiny values stop at -100, where 1.0e-7 would otherwise give -140.
    const struct
    {
        // A plain int and not the enum, so the table can hold numbers outside it, such as 42.
        int unit;
        double value;
        // Percent is the place within the range: 30 in 20 to 40 is 10 / 20, so 50 %. An empty
        // range, 20 to 20, reads as 0 % in place of a division by zero.
        juce::Range<double> range;
        const char* text;
    } cases[] {
        { (int) U::percent, 0.5, unitRange, "50%" },
        { (int) U::percent, 30.0, { 20.0, 40.0 }, "50%" },
        { (int) U::percent, 0.126, unitRange, "13%" },
        { (int) U::percent, 20.0, { 20.0, 20.0 }, "0%" },
        { (int) U::milliseconds, 249.5, { 0.0, 1000.0 }, "250ms" },
        { (int) U::decibels, 0.5, unitRange, "-6.0db" },
        { (int) U::decibels, 1.0, unitRange, "0.0db" },
        { (int) U::decibels, 2.0, { 0.0, 2.0 }, "6.0db" },
        { (int) U::decibels, 0.0, unitRange, "-100.0db" },
        { (int) U::decibels, -0.5, unitRange, "-100.0db" },
        { (int) U::decibels, 1.0e-7, unitRange, "-100.0db" },
        { (int) U::hertz, 440.9, { 20.0, 20000.0 }, "440hz" },
        { (int) U::rateHertz, 0.25, { 0.0, 20.0 }, "0.25hz" },
        { (int) U::rateHertz, 2.5, { 0.0, 20.0 }, "2.5hz" },
        { (int) U::rateHertz, 12.7, { 0.0, 20.0 }, "12hz" },
        { (int) U::number, 6.6, { 0.0, 10.0 }, "7" },
        { (int) U::noteLength, 7.0, { 0.0, 20.0 }, "1/4" },
        { (int) U::noteLength, 0.0, { 0.0, 20.0 }, "1/1D" },
        { (int) U::noteLength, 13.2, { 0.0, 20.0 }, "1/16" },
        { (int) U::noteLength, 25.0, { 0.0, 20.0 }, "1/64T" },
        { (int) U::noteLength, -3.0, { 0.0, 20.0 }, "1/1D" },
        { (int) U::ratio, 3.6, { 1.0, 20.0 }, "4:1" },
        // Units no panel uses read as percent.
        { 6, 0.25, unitRange, "25%" },
        { 42, 0.75, unitRange, "75%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatUnitValueText (c.unit, c.value, c.range), c.text) << "unit " << c.unit << " at " << c.value;
}

TEST (ValueText, CentredLookKeepsPercentDecibelsAndHertzAndShowsOtherUnitsPlain)
{
    // 0 lies halfway between -1 and 1.
    EXPECT_EQ (formatCentredValueText ((int) U::percent, 0.0, { -1.0, 1.0 }), "50%");
    EXPECT_EQ (formatCentredValueText ((int) U::decibels, 0.5, unitRange), "-6.0db");
    EXPECT_EQ (formatCentredValueText ((int) U::hertz, 99.9, { 0.0, 100.0 }), "99hz");
    // Units shown plain lose their suffix and also the rounding: 12.5 stays 12.5, where the other
    // function would give whole milliseconds.
    EXPECT_EQ (formatCentredValueText ((int) U::milliseconds, 12.5, { 0.0, 100.0 }), "12.5");
    EXPECT_EQ (formatCentredValueText ((int) U::number, -0.25, { -1.0, 1.0 }), "-0.25");
    EXPECT_EQ (formatCentredValueText ((int) U::ratio, 4.0, { 1.0, 20.0 }), "4");
}

TEST (ValueText, PanReadsLeftCentreRightInFiftySteps)
{
    // Each side has fifty steps, so -0.3 * 50 gives L15 and 0.02 gives R1. 0.009 is less than half
    // a step and still reads as the centre.
    const struct
    {
        double value;
        const char* text;
    } cases[] { { 0.0, "C" },   { 0.009, "C" },  { -0.009, "C" }, { -0.3, "L15" },
                { 1.0, "R50" }, { -1.0, "L50" }, { 0.02, "R1" },  { -0.5, "L25" } };
    for (const auto& c : cases)
        EXPECT_EQ (formatPanText (c.value), c.text) << c.value;
}

TEST (ValueText, NoteNamesAndTheirNumbersMatchInBothDirections)
{
    // Octaves begin at -2: 127 is 10 * 12 + 7, the G of octave 8. Fractions round first, so 59.6
    // is named as 60, and numbers outside 0 to 127 get an empty name.
    const struct
    {
        double value;
        const char* name;
    } cases[] { { -1.0, "" },   { 0.0, "C-2" },  { 1.0, "C#-2" }, { 12.0, "C-1" }, { 59.6, "C3" },
                { 60.0, "C3" }, { 61.0, "C#3" }, { 69.0, "A3" },  { 127.0, "G8" }, { 128.0, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (formatNoteName (c.value), c.name) << c.value;

    // Every name the box shows is read back as its note, so a typed name selects what it shows.
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (noteNumberFromName (formatNoteName (note)), note) << formatNoteName (note);
    // A fixed point for the round trip above, which would also pass if both directions were
    // shifted by the same amount.
    EXPECT_EQ (noteNumberFromName ("C3"), 60);
}

TEST (ValueText, NoteLengthNamesFollowTheNoteLengthOrder)
{
    const auto& names = QFMusicalVocabulary::noteLengthNames;
    // Stops the test here if the size is wrong, before the fixed indices below are read.
    ASSERT_EQ (names.size(), 21);
    EXPECT_EQ (names[0], "1/1D");
    // The enum's numbers are used as indices into the names, so both lists must keep the same
    // order.
    EXPECT_EQ (names[(int) QFNoteLength::quarter], "1/4");
    EXPECT_EQ (names[(int) QFNoteLength::sixteenthTriplet], "1/16T");
    // The last index is 20, the entry that note length values above the list fall back to.
    EXPECT_EQ (names[20], "1/64T");
}
