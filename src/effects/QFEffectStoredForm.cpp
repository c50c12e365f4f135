/*
 * Converts effect parameters to and from XML attributes, with one write and one read overload for
 * each parameter class handled here. A read first asks takesStoredValue whether there is anything
 * to take, then parses the text, limits it where the form calls for that, and sets the stored
 * value. Callers that do not know the parameter's class go through readAny, which picks the class
 * by the declared form and hands over to the matching overload.
 */
#include "effects/QFEffectStoredForm.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
using Form = QFParameterDeclaration::StoredForm;

/** The shortest decimal text that reads back as the same float ("0.02", not the digits of its
    double), written the same whatever the process's locale. */
juce::String shortestText (float value)
{
    // The longest shortest-form float texts, such as "-1.1754944e-38", are about half this size,
    // so the conversion cannot run out of room.
    char text[32];
    const auto result = std::to_chars (std::begin (text), std::end (text), value);
    // to_chars writes no terminating zero, so the length must come from the returned end pointer.
    return juce::String (text, (size_t) (result.ptr - text));
}

/** A stored real value limited to lowest..highest; an absent key, or text that reads as infinite
    or not a number, gives missing. */
float realValue (const juce::XmlElement& element, const char* name, float missing, float lowest, float highest)
{
    if (! element.hasAttribute (name))
        return missing;
    const auto value = element.getDoubleAttribute (name, (double) missing);
    // The limit is applied to the double before it is narrowed, so 1e300 becomes highest instead
    // of overflowing the float. The finite test must come first, because clamp compares and a NaN
    // would pass through it.
    return std::isfinite (value) ? (float) std::clamp (value, (double) lowest, (double) highest) : missing;
}
} // namespace

float QFEffectStoredForm::missingValueOf (const QFParameterDeclaration& declaration)
{
    return declaration.missingValue.value_or (declaration.defaultValue);
}

bool QFEffectStoredForm::takesStoredValue (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                                           QFParameter& parameter)
{
    if (declaration.form == Form::none)
    {
        parameter.setStoredValue (parameter.getDefaultValue());
        return false;
    }
    // With a declared missing value the readers go on even without the key, since their fallback
    // supplies it. So the default that missingValueOf can return matters only for a key that is
    // present but holds no finite number.
    return declaration.missingValue.has_value() || element.hasAttribute (declaration.name);
}

void QFEffectStoredForm::write (juce::XmlElement& element, const QFParameterDeclaration& declaration,
                                const QFParameterRanged<float>& parameter)
{
    switch (declaration.form)
    {
        case Form::shortestReal:
            element.setAttribute (declaration.name, shortestText (parameter.getStoredTyped()));
            break;
        case Form::decimal:
        case Form::decimalFromZero:
            // The float is widened first, so 0.02f is written with the digits of its double, about
            // 0.01999999955.
            element.setAttribute (declaration.name, (double) parameter.getStoredTyped());
            break;
        default:
            jassert (declaration.form == Form::none);
            break;
    }
}

void QFEffectStoredForm::write (juce::XmlElement& element, const QFParameterDeclaration& declaration,
                                const QFParameterRanged<int>& parameter)
{
    if (declaration.form == Form::none)
        return;
    jassert (declaration.form == Form::steps || declaration.form == Form::unlimitedSteps
             || declaration.form == Form::truncatedSteps);
    element.setAttribute (declaration.name, parameter.getStoredTyped());
}

void QFEffectStoredForm::write (juce::XmlElement& element, const QFParameterDeclaration& declaration,
                                const QFParameterBool& parameter)
{
    if (declaration.form == Form::none)
        return;
    jassert (declaration.form == Form::onOff);
    element.setAttribute (declaration.name, parameter.getStoredTyped() ? 1 : 0);
}

void QFEffectStoredForm::read (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                               QFParameterRanged<float>& parameter)
{
    if (! takesStoredValue (element, declaration, parameter))
        return;

    const auto missing = missingValueOf (declaration);
    if (declaration.form == Form::decimalFromZero)
    {
        // A stored 0 survives a range that starts above it: for 0.1..5 the lowest accepted value
        // is 0, while for -1..1 it stays -1.
        const auto lowest = std::min (0.0f, parameter.getMin());
        parameter.setStoredTyped (realValue (element, declaration.name, missing, lowest, parameter.getMax()));
        return;
    }

    jassert (declaration.form == Form::shortestReal || declaration.form == Form::decimal);
    parameter.setStoredTyped (realValue (element, declaration.name, missing, parameter.getMin(), parameter.getMax()));
}

void QFEffectStoredForm::read (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                               QFParameterRanged<int>& parameter)
{
    const auto& older = declaration.olderKey;
    // The older key wins even when the current one is also there, and it is tested before the
    // form, so it counts for a parameter that is otherwise not stored. The converted value is not
    // limited here.
    if (older.name != nullptr && element.hasAttribute (older.name))
    {
        parameter.setStoredTyped (older.valueOf (element.getIntAttribute (older.name)));
        return;
    }
    if (! takesStoredValue (element, declaration, parameter))
        return;

    const auto missing = missingValueOf (declaration);
    switch (declaration.form)
    {
        case Form::steps:
            parameter.setStoredTyped (juce::jlimit (parameter.getMin(), parameter.getMax(),
                                                    element.getIntAttribute (declaration.name, (int) missing)));
            break;
        case Form::unlimitedSteps:
            // Handed on without a limit: 12 for a range of 0..10 stays 12 at this point.
            parameter.setStoredTyped (element.getIntAttribute (declaration.name, (int) missing));
            break;
        case Form::truncatedSteps:
        {
            // Read as a real number and cut towards zero, so "3.9" gives 3 and "-3.9" gives -3.
            // The clamp is done on the double, before the cast, because casting a double that does
            // not fit an int is undefined.
            const double stored = element.getDoubleAttribute (declaration.name, missing);
            const double whole = std::isfinite (stored) ? std::trunc (stored) : missing;
            parameter.setStoredTyped (
                (int) std::clamp (whole, (double) parameter.getMin(), (double) parameter.getMax()));
            break;
        }
        default:
            jassertfalse;
            break;
    }
}

void QFEffectStoredForm::read (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                               QFParameterBool& parameter)
{
    if (! takesStoredValue (element, declaration, parameter))
        return;
    jassert (declaration.form == Form::onOff);
    // The missing value is declared as a float, so it counts as on from the threshold upwards.
    parameter.setStoredTyped (
        element.getBoolAttribute (declaration.name, missingValueOf (declaration) >= QFParameterBool::onThreshold));
}

void QFEffectStoredForm::readAny (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                                  QFParameter& parameter)
{
    switch (declaration.form)
    {
        case Form::none:
            parameter.setStoredValue (parameter.getDefaultValue());
            break;
        case Form::shortestReal:
        case Form::decimal:
        case Form::decimalFromZero:
            // The declared form does not prove the class of the parameter, as a test builder may
            // supply another State under the same ids. Hence the checked cast.
            if (auto* real = dynamic_cast<QFParameterRanged<float>*> (&parameter))
                read (element, declaration, *real);
            break;
        case Form::steps:
        case Form::unlimitedSteps:
        case Form::truncatedSteps:
            if (auto* whole = dynamic_cast<QFParameterRanged<int>*> (&parameter))
                read (element, declaration, *whole);
            break;
        case Form::choice:
            if (auto* choice = dynamic_cast<QFParameterEnum<int>*> (&parameter))
                read (element, declaration, *choice);
            break;
        case Form::onOff:
            if (auto* onOff = dynamic_cast<QFParameterBool*> (&parameter))
                read (element, declaration, *onOff);
            break;
    }
}
