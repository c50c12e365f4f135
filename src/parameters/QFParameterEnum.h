#pragma once

#include "parameters/QFParameterRanged.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

/** A choice among an ordered list of values. Entry i is stored as the centre of its step,
    (i + 0.5) / count, and any normalised value reads back as an entry of the list. */
template <typename T>
class QFParameterEnum : public QFParameterRanged<std::uint64_t>
{
public:
    QFParameterEnum (std::vector<T> allowedValues, int defaultIndex)
        : QFParameterRanged<std::uint64_t> (centreOf (defaultIndex, (int) allowedValues.size()), 0,
                                            (std::uint64_t) std::max<int> (1, (int) allowedValues.size()) - 1),
          values (std::move (allowedValues))
    {
    }

    int getNumValues() const noexcept { return (int) values.size(); }
    const std::vector<T>& getValues() const noexcept { return values; }

    /** The entry position of a normalised value, limited to the list. */
    int indexOf (float normalised) const noexcept
    {
        return (int) QFParameterRanged<std::uint64_t>::typedValue (normalised);
    }

    /** The position of a value in the list (first match), or -1 when it is not listed. */
    int positionOf (T typed) const noexcept
    {
        const auto found = std::find (values.begin(), values.end(), typed);
        return found == values.end() ? -1 : (int) std::distance (values.begin(), found);
    }

    T typedValue (float normalised) const noexcept { return values[(size_t) indexOf (normalised)]; }

    /** The stored form of a listed value. A value that is not listed stores the default entry, so a
        foreign document cannot leave the parameter between entries. */
    float normalisedValue (T typed) const noexcept
    {
        const auto position = positionOf (typed);
        return position < 0 ? getDefaultValue() : normalisedFromIndex (position);
    }

    float normalisedFromIndex (int index) const noexcept
    {
        return centreOf (std::clamp (index, 0, getNumValues() - 1), getNumValues());
    }

    T getTyped() const { return typedValue (getValue()); }
    T getStoredTyped() const noexcept { return typedValue (getStoredValue()); }
    void setStoredTyped (T typed) noexcept { setStoredValue (normalisedValue (typed)); }

private:
    static float centreOf (int index, int count) noexcept
    {
        return ((float) index + 0.5f) / (float) std::max (1, count);
    }

    const std::vector<T> values;
};
