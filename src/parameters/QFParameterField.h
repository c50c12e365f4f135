#pragma once

#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterDeclaration.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"

#include <type_traits>
#include <utility>
#include <vector>

/** One row of a parameter table: the member of the set that holds the parameter, and its
    declaration. */
template <typename Set, typename Parameter>
struct QFParameterField
{
    Parameter Set::*member;
    QFParameterDeclaration declaration;

    /** A new parameter as declared: its range and default, stored as the typed rule stores them. */
    Parameter build() const
    {
        const auto& d = declaration;
        if constexpr (std::is_same_v<Parameter, QFParameterBool>)
        {
            return QFParameterBool (d.defaultValue >= QFParameterBool::onThreshold);
        }
        else
        {
            using T = std::remove_cv_t<decltype (std::declval<const Parameter&>().getMin())>;
            const auto normalised = QFParameterRanged<T>::normalisedIn ((T) d.defaultValue, (T) d.min, (T) d.max);
            if constexpr (std::is_constructible_v<Parameter, float, T, T>)
                return Parameter (normalised, (T) d.min, (T) d.max);
            else
                return Parameter (normalised); // a class of fixed range (0 .. 1, -1 .. 1)
        }
    }
};

/** A choice also lists its values; its declaration's range and default are positions in the list. */
template <typename Set, typename T>
struct QFParameterField<Set, QFParameterEnum<T>>
{
    QFParameterEnum<T> Set::*member;
    QFParameterDeclaration declaration;
    std::vector<T> values;

    QFParameterEnum<T> build() const { return QFParameterEnum<T> (values, (int) declaration.defaultValue); }
};

template <typename Set, typename Parameter>
QFParameterField (Parameter Set::*, QFParameterDeclaration) -> QFParameterField<Set, Parameter>;

template <typename Set, typename T>
QFParameterField (QFParameterEnum<T> Set::*, QFParameterDeclaration, std::vector<T>)
    -> QFParameterField<Set, QFParameterEnum<T>>;
