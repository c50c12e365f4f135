/*
 * Moves parameter values to and from XML attributes without keeping any state; a writer and its
 * reader must be given the same key. Decimal writes and integer reads use the XML element
 * directly, and the other calls go through QFEffectStoredForm.
 */
#include "effects/QFEffectAttributes.h"

#include "effects/QFEffectStoredForm.h"

void QFEffectAttributes::writeDecimal (juce::XmlElement& xml, const char* key,
                                       const QFParameterRanged<float>& parameter)
{
    // Takes the stored value, so momentary modulation does not end up in the document.
    xml.setAttribute (key, (double) parameter.getStoredTyped());
}

void QFEffectAttributes::readDecimal (const juce::XmlElement& xml, const char* key, QFParameterRanged<float>& parameter,
                                      float missingValue)
{
    QFEffectStoredForm::readReal (xml, key, parameter, missingValue);
}

void QFEffectAttributes::writeInteger (juce::XmlElement& xml, const char* key, const QFParameterRanged<int>& parameter)
{
    QFEffectStoredForm::writeSteps (xml, key, parameter);
}

void QFEffectAttributes::readInteger (const juce::XmlElement& xml, const char* key, QFParameterRanged<int>& parameter,
                                      int missingValue)
{
    // missingValue applies only when the attribute is absent; text that does not start with a
    // number reads as 0.
    parameter.setStoredTyped (xml.getIntAttribute (key, missingValue));
}

void QFEffectAttributes::writeSwitch (juce::XmlElement& xml, const char* key, const QFParameterBool& parameter)
{
    QFEffectStoredForm::writeSwitch (xml, key, parameter);
}

void QFEffectAttributes::readSwitch (const juce::XmlElement& xml, const char* key, QFParameterBool& parameter,
                                     bool missingValue)
{
    QFEffectStoredForm::readSwitch (xml, key, parameter, missingValue);
}
