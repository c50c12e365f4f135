/*
 * Moves switches, floats and whole numbers between parameters and record fields, and a field that
 * cannot be read leaves its parameter unchanged.
 */
#include "parameters/QFParameterRecord.h"

#include <algorithm>
#include <cmath>

void QFParameterRecord::write (qfl::PackedRecord& record, const QFParameterBool& parameter)
{
    record.writeBool (parameter.getStoredTyped());
}

void QFParameterRecord::write (qfl::PackedRecord& record, const QFParameterRanged<float>& parameter)
{
    record.writeFloat32 (parameter.getStoredTyped());
}

void QFParameterRecord::write (qfl::PackedRecord& record, const QFParameterRanged<int>& parameter)
{
    record.writeInt32 (parameter.getStoredTyped());
}

void QFParameterRecord::read (qfl::PackedRecord& record, QFParameterBool& parameter)
{
    if (bool on = false; record.readBool (on))
        parameter.setStoredTyped (on);
}

void QFParameterRecord::read (qfl::PackedRecord& record, QFParameterRanged<float>& parameter)
{
    // The finite test comes first because std::clamp would pass NaN through: its comparisons with
    // NaN are false.
    if (float typed = 0.0f; record.readFloat32 (typed) && std::isfinite (typed))
        parameter.setStoredTyped (std::clamp (typed, parameter.getMin(), parameter.getMax()));
}

void QFParameterRecord::read (qfl::PackedRecord& record, QFParameterRanged<int>& parameter)
{
    // With a range of -12..12, a field of 20 is limited to 12 and stored as 24.5 / 25 = 0.98.
    if (juce::int32 typed = 0; record.readInt32 (typed))
        parameter.setStoredTyped (std::clamp (typed, parameter.getMin(), parameter.getMax()));
}
