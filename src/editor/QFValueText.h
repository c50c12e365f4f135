#pragma once

#include <juce_core/juce_core.h>

/** How a slider's value reads: the "unitType" component property that panels set on their sliders
    and the slider looks read. The number is the property's value. */
enum class QFUnitType : int
{
    percent = 0,
    milliseconds = 1,
    decibels = 2,
    hertz = 3,
    rateHertz = 4,
    number = 5,
    noteLength = 7,
    ratio = 8,
};

/** The value text of a slider of the given range in a unit: "42%", "250ms", "-6.0db", "440hz",
    "0.25hz", "7", "1/4", "4:1". A unit the panels do not use reads as percent. */
juce::String formatUnitValueText (int unitType, double value, juce::Range<double> range);

/** The value text of the bipolar slider look when it does not show pan: percent, decibels and hertz
    as formatUnitValueText, any other unit the plain number. */
juce::String formatCentredValueText (int unitType, double value, juce::Range<double> range);

/** Pan from -1 to 1 in steps of 1/50: "L50" .. "C" .. "R50". */
juce::String formatPanText (double value);

/** The name of a MIDI note, the nearest to the value: 0 "C-2", 60 "C3", 127 "G8"; empty outside
    0..127. The inverse of noteNumberFromName for the names it gives. */
juce::String formatNoteName (double value);
