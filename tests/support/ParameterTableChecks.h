#pragma once

#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterDeclaration.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

/** Checks of a parameter set against its table: what no round trip shows, because saving and
    loading follow the same table. */
namespace parametertables
{
using Form = QFParameterDeclaration::StoredForm;

/** Names (and older keys) are unique within the table, so that no stored key is written twice or
    read into the wrong parameter. */
template <typename Table>
void expectUniqueNames (const Table& table)
{
    std::set<std::string> names;
    for (const auto& declaration : table.getDeclarations())
    {
        ASSERT_NE (declaration.name, nullptr);
        EXPECT_FALSE (std::string (declaration.name).empty());
        EXPECT_TRUE (names.insert (declaration.name).second) << declaration.name << " twice";
        if (declaration.olderKey.name != nullptr)
        {
            EXPECT_TRUE (names.insert (declaration.olderKey.name).second) << declaration.olderKey.name << " twice";
            EXPECT_NE (declaration.olderKey.valueOf, nullptr) << declaration.olderKey.name;
        }
    }
}

/** A default (or missing value) lies where the form reads values back unchanged: within the range,
    or for decimalFromZero down to 0 (the noise's decay and release are 0 below their ranges). */
inline void expectReadable (const QFParameterDeclaration& declaration, float value)
{
    const auto lowest = declaration.form == Form::decimalFromZero ? std::min (0.0f, declaration.min) : declaration.min;
    EXPECT_LE (declaration.min, declaration.max) << declaration.name;
    EXPECT_GE (value, lowest) << declaration.name;
    EXPECT_LE (value, declaration.max) << declaration.name;
}

inline void expectBuiltAsDeclared (const QFParameterBool& parameter, const QFParameterDeclaration& declaration)
{
    EXPECT_EQ (declaration.min, 0.0f) << declaration.name;
    EXPECT_EQ (declaration.max, 1.0f) << declaration.name;
    EXPECT_TRUE (declaration.defaultValue == 0.0f || declaration.defaultValue == 1.0f) << declaration.name;
    EXPECT_EQ (parameter.getStoredTyped(), declaration.defaultValue == 1.0f) << declaration.name;
}

template <typename T>
void expectBuiltAsDeclared (const QFParameterEnum<T>& parameter, const QFParameterDeclaration& declaration)
{
    EXPECT_EQ (declaration.min, 0.0f) << declaration.name;
    EXPECT_EQ ((float) (parameter.getNumValues() - 1), declaration.max) << declaration.name;
    EXPECT_EQ ((float) parameter.indexOf (parameter.getStoredValue()), declaration.defaultValue) << declaration.name;
}

template <typename T>
void expectBuiltAsDeclared (const QFParameterRanged<T>& parameter, const QFParameterDeclaration& declaration)
{
    EXPECT_EQ ((float) parameter.getMin(), declaration.min) << declaration.name;
    EXPECT_EQ ((float) parameter.getMax(), declaration.max) << declaration.name;
    EXPECT_EQ (parameter.getStoredValue(), parameter.getDefaultValue()) << declaration.name;
    const auto tolerance = 1.0e-6f * std::max (1.0f, declaration.max - declaration.min);
    EXPECT_NEAR ((float) parameter.getStoredTyped(), declaration.defaultValue, tolerance) << declaration.name;
}

/** Every member of a new set holds what its own field declares (not another field's range or
    default), and the table's declarations are fit to be stored and read. */
template <typename Set>
void expectSetFollowsItsTable (const Set& fresh)
{
    const auto& table = Set::table();
    expectUniqueNames (table);
    table.forEach (
        [&fresh] (const auto& field)
        {
            const auto& declaration = field.declaration;
            expectReadable (declaration, declaration.defaultValue);
            if (declaration.missingValue.has_value())
                expectReadable (declaration, *declaration.missingValue);
            expectBuiltAsDeclared (fresh.*field.member, declaration);
        });
}
} // namespace parametertables
