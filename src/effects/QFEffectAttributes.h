#pragma once

#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"

#include <juce_core/juce_core.h>

/** How effect States keep their parameters as attributes of a slot's "S" element.

    The writers write stored (unmodulated) values in their units. The readers turn a value in its
    unit back into the parameter's normalised value without clamping it, so a document may hold a
    value outside the control's range; each effect limits what it uses where it would otherwise
    misbehave. A missing attribute, or a decimal that is not a finite number, reads as the value
    the caller gives for a missing one. */
class QFEffectAttributes
{
public:
    static void writeDecimal (juce::XmlElement& xml, const char* key, const QFParameterRanged<float>& parameter);
    static void readDecimal (const juce::XmlElement& xml, const char* key, QFParameterRanged<float>& parameter,
                             float missingValue);

    static void writeInteger (juce::XmlElement& xml, const char* key, const QFParameterRanged<int>& parameter);
    /** An integer stores the centre of its step, (x - min + 0.5) / (max - min + 1). */
    static void readInteger (const juce::XmlElement& xml, const char* key, QFParameterRanged<int>& parameter,
                             int missingValue);

    static void writeSwitch (juce::XmlElement& xml, const char* key, const QFParameterBool& parameter);
    /** On when the first character after leading blanks is 1, t, T, y or Y. */
    static void readSwitch (const juce::XmlElement& xml, const char* key, QFParameterBool& parameter,
                            bool missingValue);

    /** A choice is stored as the integer of its listed value. */
    template <typename T>
    static void writeChoice (juce::XmlElement& xml, const char* key, const QFParameterEnum<T>& parameter)
    {
        xml.setAttribute (key, (int) parameter.getStoredTyped());
    }

    /** Reads the integer (its leading digits) of a listed value; a value that is not listed selects
        the parameter's default entry, so the choice always stays inside its list. */
    template <typename T>
    static void readChoice (const juce::XmlElement& xml, const char* key, QFParameterEnum<T>& parameter,
                            int missingValue)
    {
        parameter.setStoredTyped ((T) xml.getIntAttribute (key, missingValue));
    }
};
