#include "effects/QFEffectStoredForm.h"

#include <charconv>
#include <cmath>

namespace
{
/** The shortest decimal text that reads back as the same float ("0.02", not the digits of its
    double), written the same whatever the process's locale. */
juce::String shortestText (float value)
{
    char text[32];
    const auto result = std::to_chars (std::begin (text), std::end (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}
} // namespace

void QFEffectStoredForm::writeReal (juce::XmlElement& element, const char* key,
                                    const QFParameterRanged<float>& parameter)
{
    element.setAttribute (key, shortestText (parameter.getStoredTyped()));
}

void QFEffectStoredForm::writeSteps (juce::XmlElement& element, const char* key,
                                     const QFParameterRanged<int>& parameter)
{
    element.setAttribute (key, parameter.getStoredTyped());
}

void QFEffectStoredForm::writeSwitch (juce::XmlElement& element, const char* key, const QFParameterBool& parameter)
{
    element.setAttribute (key, parameter.getStoredTyped() ? 1 : 0);
}

void QFEffectStoredForm::readReal (const juce::XmlElement& element, const char* key,
                                   QFParameterRanged<float>& parameter, float missingValue)
{
    auto value = (float) element.getDoubleAttribute (key, (double) missingValue);
    if (! std::isfinite (value))
        value = missingValue;
    parameter.setStoredTyped (value);
}

void QFEffectStoredForm::readSteps (const juce::XmlElement& element, const char* key, QFParameterRanged<int>& parameter,
                                    int missingValue)
{
    const auto value = element.getIntAttribute (key, missingValue);
    parameter.setStoredTyped (juce::jlimit (parameter.getMin(), parameter.getMax(), value));
}

void QFEffectStoredForm::readSwitch (const juce::XmlElement& element, const char* key, QFParameterBool& parameter,
                                     bool missingValue)
{
    parameter.setStoredTyped (element.getBoolAttribute (key, missingValue));
}
