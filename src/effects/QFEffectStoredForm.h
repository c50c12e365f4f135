#pragma once

#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterDeclaration.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"

#include <juce_core/juce_core.h>

#include <array>

/** How effect States keep their parameters as attributes of a slot's "S" element, following
    their table: each declared parameter in its stored form (QFParameterDeclaration::StoredForm),
    written from its stored (unmodulated) setting and read back into it. */
class QFEffectStoredForm
{
public:
    /** Writes the stored parameters of set in table order. */
    template <typename Set, typename Table>
    static void save (juce::XmlElement& element, const Set& set, const Table& table)
    {
        table.forEach ([&] (const auto& field) { write (element, field.declaration, set.*field.member); });
    }

    /** Writes them in another order, given as table positions. */
    template <typename Set, typename Table, size_t count>
    static void saveInOrder (juce::XmlElement& element, const Set& set, const Table& table,
                             const std::array<size_t, count>& order)
    {
        for (const auto position : order)
            table.visit (position, [&] (const auto& field) { write (element, field.declaration, set.*field.member); });
    }

    /** Reads every parameter of set: a stored one from its key, one that is not stored gets its
        default. */
    template <typename Set, typename Table>
    static void load (const juce::XmlElement& element, Set& set, const Table& table)
    {
        table.forEach ([&] (const auto& field) { read (element, field.declaration, set.*field.member); });
    }

    /** Reads one declared value into a parameter known only as a QFParameter, as the effects stack
        finds parameters by hash: it is read when its class suits the form (a choice of int values,
        a whole number, a real value or a switch) and left alone otherwise. */
    static void readAny (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                         QFParameter& parameter);

    static void write (juce::XmlElement& element, const QFParameterDeclaration& declaration,
                       const QFParameterRanged<float>& parameter);
    static void write (juce::XmlElement& element, const QFParameterDeclaration& declaration,
                       const QFParameterRanged<int>& parameter);
    static void write (juce::XmlElement& element, const QFParameterDeclaration& declaration,
                       const QFParameterBool& parameter);
    /** A choice is stored as the whole number of its listed value. */
    template <typename T>
    static void write (juce::XmlElement& element, const QFParameterDeclaration& declaration,
                       const QFParameterEnum<T>& parameter)
    {
        jassert (declaration.form == QFParameterDeclaration::StoredForm::choice);
        element.setAttribute (declaration.name, (int) parameter.getStoredTyped());
    }

    static void read (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                      QFParameterRanged<float>& parameter);
    static void read (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                      QFParameterRanged<int>& parameter);
    static void read (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                      QFParameterBool& parameter);
    /** Reads the whole number (its leading digits) of a listed value; a missing key selects the
        entry at the declared position. */
    template <typename T>
    static void read (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                      QFParameterEnum<T>& parameter)
    {
        if (! takesStoredValue (element, declaration, parameter))
            return;
        if (element.hasAttribute (declaration.name))
            parameter.setStoredTyped ((T) element.getIntAttribute (declaration.name));
        else
            parameter.setStoredValue (parameter.normalisedFromIndex ((int) missingValueOf (declaration)));
    }

private:
    /** False when the value is settled without reading the key: a parameter that is not stored
        gets its default, a missing key without a missing value keeps what the parameter holds. */
    static bool takesStoredValue (const juce::XmlElement& element, const QFParameterDeclaration& declaration,
                                  QFParameter& parameter);
    static float missingValueOf (const QFParameterDeclaration& declaration);
};
