#pragma once

#include <cstdint>
#include <optional>

/** One parameter as its set's table declares it: the name it is stored and titled under, how it is
    stored, its typed range and its default. A set's table is the one description of its parameters;
    building them, registering them and storing them all follow it, and so can the controls that show
    them. */
struct QFParameterDeclaration
{
    /** How a parameter kept as an attribute of its owner's element is written and read. The forms
        differ in the text they write and in how far they trust a document; each is the form that
        existing documents hold. */
    enum class StoredForm : std::uint8_t
    {
        /** Not in the element: kept positionally or elsewhere by its owner, or not kept at all. An
            effect State that reads its element gives such a parameter its default. */
        none,
        /** The shortest text that reads back as the same float ("0.1"); read limited to the range. */
        shortestReal,
        /** The digits of the float's double ("0.1000000014901161"); read limited to the range. */
        decimal,
        /** As decimal; read limited to min (0, min) .. max, so that a time stored as 0 below its
            range stays readable while nothing negative or beyond the range gets in. */
        decimalFromZero,
        /** A whole number; read limited to the range. */
        steps,
        /** A whole number; read as it stands, even outside the range. */
        unlimitedSteps,
        /** A whole number; read as a decimal, truncated and limited to the range. */
        truncatedSteps,
        /** The whole number of a listed value; a number that is not listed reads as the default
            entry. */
        choice,
        /** 1 or 0; on when the text starts with 1, t, T, y or Y. */
        onOff,
    };

    /** A key that older documents hold instead (whole numbers only), with the rule that turns its
        number into the parameter's value. It takes precedence over the key. */
    struct OlderKey
    {
        const char* name = nullptr;
        int (*valueOf) (int stored) = nullptr;
    };

    const char* name = nullptr;
    StoredForm form = StoredForm::none;
    /** The typed range; a choice spans the positions of its entries, a switch 0 .. 1. */
    float min = 0.0f;
    float max = 1.0f;
    /** The typed value of a new parameter; a choice gives its entry's position, a switch 1 for on. */
    float defaultValue = 0.0f;
    /** What an element without the key loads: the default unless the table says otherwise; an
        empty value keeps what the parameter holds. */
    std::optional<float> missingValue = defaultValue;
    OlderKey olderKey {};
};
