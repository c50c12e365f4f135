#include "effects/QFEffectAttributes.h"

#include <cmath>

void QFEffectAttributes::writeDecimal (juce::XmlElement& xml, const char* key,
                                       const QFParameterRanged<float>& parameter)
{
    xml.setAttribute (key, (double) parameter.getStoredTyped());
}

void QFEffectAttributes::readDecimal (const juce::XmlElement& xml, const char* key, QFParameterRanged<float>& parameter,
                                      float missingValue)
{
    const auto value = (float) xml.getDoubleAttribute (key, (double) missingValue);
    parameter.setStoredTyped (std::isfinite (value) ? value : missingValue);
}

void QFEffectAttributes::writeInteger (juce::XmlElement& xml, const char* key, const QFParameterRanged<int>& parameter)
{
    xml.setAttribute (key, parameter.getStoredTyped());
}

void QFEffectAttributes::readInteger (const juce::XmlElement& xml, const char* key, QFParameterRanged<int>& parameter,
                                      int missingValue)
{
    parameter.setStoredTyped (xml.getIntAttribute (key, missingValue));
}

void QFEffectAttributes::writeSwitch (juce::XmlElement& xml, const char* key, const QFParameterBool& parameter)
{
    xml.setAttribute (key, parameter.getStoredTyped() ? 1 : 0);
}

void QFEffectAttributes::readSwitch (const juce::XmlElement& xml, const char* key, QFParameterBool& parameter,
                                     bool missingValue)
{
    parameter.setStoredTyped (xml.getBoolAttribute (key, missingValue));
}
