#pragma once

#include "parameters/QFParameterField.h"

#include <array>
#include <cstdlib>
#include <tuple>
#include <type_traits>

/** The declaration of a parameter set: one field per parameter, in the set's entry order (the order
    in which its owner registers them, and so the order of their identifiers).

    Built once, as a function-local constant of the set (QFParameterSet), and read-only afterwards,
    so any thread may read it. The fields keep their parameter classes, so that walking the table
    reaches each member with its own type; getDeclarations lists the declarations alone, for readers
    that need no members (the effects stack, controls). */
template <typename... Fields>
class QFParameterTable
{
public:
    static constexpr size_t size = sizeof...(Fields);

    explicit QFParameterTable (Fields... rows) : declarations { rows.declaration... }, fields (std::move (rows)...) {}

    const std::array<QFParameterDeclaration, size>& getDeclarations() const noexcept { return declarations; }

    /** Calls function (field) for every field, in table order. */
    template <typename Function>
    void forEach (Function&& function) const
    {
        std::apply ([&function] (const auto&... field) { (function (field), ...); }, fields);
    }

    /** Calls function (field) for the field at index. */
    template <typename Function>
    void visit (size_t index, Function&& function) const
    {
        size_t position = 0;
        forEach (
            [&] (const auto& field)
            {
                if (position++ == index)
                    function (field);
            });
    }

    /** The field of a member. A member without a field is a mistake in the set's declaration. */
    template <typename Set, typename Parameter>
    const QFParameterField<Set, Parameter>& fieldOf (Parameter Set::*member) const
    {
        const QFParameterField<Set, Parameter>* found = nullptr;
        forEach (
            [&] (const auto& field)
            {
                if constexpr (std::is_same_v<std::decay_t<decltype (field)>, QFParameterField<Set, Parameter>>)
                    if (field.member == member)
                        found = &field;
            });
        if (found == nullptr)
            std::abort();
        return *found;
    }

private:
    const std::array<QFParameterDeclaration, size> declarations;
    const std::tuple<Fields...> fields;
};
