#pragma once

#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterRanged.h"

#include <juce_core/juce_core.h>

/** The attributes with which effect States store their parameters in a slot element: each value
    in its unit, written from the stored (unmodulated) setting and read back into it. */
class QFEffectStoredForm
{
public:
    static void writeReal (juce::XmlElement& element, const char* key, const QFParameterRanged<float>& parameter);
    static void writeSteps (juce::XmlElement& element, const char* key, const QFParameterRanged<int>& parameter);
    static void writeSwitch (juce::XmlElement& element, const char* key, const QFParameterBool& parameter);

    /** Reads a real value and stores it without clamping, so that a document keeps what it holds.
        A missing key, or one that reads as infinite or not a number, gives missingValue. */
    static void readReal (const juce::XmlElement& element, const char* key, QFParameterRanged<float>& parameter,
                          float missingValue);
    /** Reads a whole number, limited to the parameter's range so that its normalised value stays
        inside 0..1; text that does not start with a number reads as 0. */
    static void readSteps (const juce::XmlElement& element, const char* key, QFParameterRanged<int>& parameter,
                           int missingValue);
    /** On when the text starts with 1, t, T, y or Y. */
    static void readSwitch (const juce::XmlElement& element, const char* key, QFParameterBool& parameter,
                            bool missingValue);
};
