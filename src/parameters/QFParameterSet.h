#pragma once

#include "parameters/QFParameterTable.h"

/** The base of a structure of parameters that one table declares. The structure provides

        static const auto& table();

    returning its QFParameterTable (a function-local constant, built on first use), and builds each
    member from its field:

        QFParameterRanged<float> rate = declared (&Parameters::rate);

    so that range and default are written only in the table. */
template <typename Set>
class QFParameterSet
{
protected:
    /** The parameter that member's field declares. The table is looked up when the set is built,
        after the set's class is complete. */
    template <typename Parameter>
    static Parameter declared (Parameter Set::*member)
    {
        return Set::table().fieldOf (member).build();
    }
};
