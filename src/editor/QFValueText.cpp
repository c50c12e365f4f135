/*
 * Turns slider values into display text. A unit number selects one of the small formatters, each
 * with its own rounding and suffix, and numbers without a case of their own fall back to percent
 * of the range. The functions keep no state, so the same arguments give the same text.
 */
#include "editor/QFValueText.h"

#include "core/QFMusicalVocabulary.h"

#include <cmath>

namespace
{
constexpr double decibelFloor = -100.0;

// The percentage is the position within the range, not the value itself: 5 in a range of 0 to 20
// reads "25%".
juce::String percentText (double value, juce::Range<double> range)
{
    // An empty range has no proportion; it reads as its start.
    const auto length = range.getLength();
    const auto percent = length > 0.0 ? (value - range.getStart()) * 100.0 / length : 0.0;
    return juce::String (juce::roundToInt (percent)) + "%";
}

// Takes a linear gain: 0.5 reads "-6.0db". Zero and negative gains have no logarithm and read as
// the floor, as does a gain so small that it falls below it.
juce::String decibelText (double gain)
{
    const auto decibels = gain > 0.0 ? juce::jmax (decibelFloor, 20.0 * std::log10 (gain)) : decibelFloor;
    return juce::String (decibels, 1) + "db";
}

// Cuts the fraction off instead of rounding, so 440.9 reads "440hz".
juce::String truncatedHertzText (double value)
{
    return juce::String ((juce::int64) std::trunc (value)) + "hz";
}

juce::String rateHertzText (double value)
{
    if (value < 1.0)
        return juce::String (value, 2) + "hz";
    if (value < 10.0)
        return juce::String (value, 1) + "hz";
    return truncatedHertzText (value);
}

juce::String noteLengthText (double value)
{
    const auto& names = QFMusicalVocabulary::noteLengthNames;
    // The value is an index into the names; one outside the list takes the first or last name.
    return names[juce::jlimit (0, names.size() - 1, juce::roundToInt (value))];
}
} // namespace

juce::String formatUnitValueText (int unitType, double value, juce::Range<double> range)
{
    switch ((QFUnitType) unitType)
    {
        case QFUnitType::milliseconds:
            return juce::String (juce::roundToInt (value)) + "ms";
        case QFUnitType::decibels:
            return decibelText (value);
        case QFUnitType::hertz:
            return truncatedHertzText (value);
        case QFUnitType::rateHertz:
            return rateHertzText (value);
        case QFUnitType::number:
            return juce::String (juce::roundToInt (value));
        case QFUnitType::noteLength:
            return noteLengthText (value);
        case QFUnitType::ratio:
            return juce::String (juce::roundToInt (value)) + ":1";
        case QFUnitType::percent:
        default:
            return percentText (value, range);
    }
}

juce::String formatCentredValueText (int unitType, double value, juce::Range<double> range)
{
    switch ((QFUnitType) unitType)
    {
        case QFUnitType::percent:
        case QFUnitType::decibels:
        case QFUnitType::hertz:
            return formatUnitValueText (unitType, value, range);
        default:
            return juce::String (value);
    }
}

// The sign is taken after rounding, so a value just off centre such as 0.005 still reads "C",
// while -0.5 gives -25 steps and "L25".
juce::String formatPanText (double value)
{
    const auto steps = juce::roundToInt (value * 50.0);
    if (steps == 0)
        return "C";
    return (steps > 0 ? "R" : "L") + juce::String (std::abs (steps));
}

juce::String formatNoteName (double value)
{
    const auto note = juce::roundToInt (value);
    // The check comes before the remainder below, which would be a negative index for a negative
    // note. Note 69 takes name 9 and octave 69 / 12 - 2 = 3.
    if (! juce::isPositiveAndBelow (note, 128))
        return {};
    return QFMusicalVocabulary::noteNames[note % 12] + juce::String (note / 12 - 2);
}
