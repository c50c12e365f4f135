/*
 * Turns source values into what a link applies and keeps the list of its connections. Settings are
 * separate relaxed atomics, so a reader may see one change before another. The list holds plain
 * pointers, which must be removed before their connections go away.
 */
#include "parameters/QFModulationState.h"

#include "parameters/QFModulationConnection.h"
#include "parameters/QFParameterBase.h"

#include <algorithm>

void QFModulationState::setRange (float minimum, float maximum) noexcept
{
    // A maximum below the minimum is raised to it: 0.8 and 0.3 store 0.8..0.8, which maps ordinary
    // source values to 0.8.
    range.store ({ minimum, std::max (minimum, maximum) }, std::memory_order_relaxed);
}

void QFModulationState::resetRangeAndInvert() noexcept
{
    range.store (Range {}, std::memory_order_relaxed);
    invert.store (false, std::memory_order_relaxed);
}

float QFModulationState::map (float sourceValue) const noexcept
{
    const auto limits = getRange();
    // Inversion comes before scaling: with range 0.2..0.6, an inverted 0.25 becomes 0.75 and maps
    // to 0.2 + 0.4 * 0.75 = 0.5.
    const auto w = isInverted() ? 1.0f - sourceValue : sourceValue;
    // In double: the width of a range between two large floats can lie beyond the float range.
    const auto mapped = (double) limits.minimum + ((double) limits.maximum - (double) limits.minimum) * (double) w;

    if (limits.minimum < 0.0f || limits.maximum > 1.0f)
        return (float) std::clamp (mapped, 0.0, 1.0);
    return (float) mapped;
}

std::vector<float> QFModulationState::getCurrentValues() const
{
    std::vector<float> values;
    values.reserve (connections.size());
    for (const auto* listed : connections)
        values.push_back (valueFor (listed->getSource().getValue()));
    return values;
}

void QFModulationState::holdAt (float value) noexcept
{
    heldValue.store (value, std::memory_order_relaxed);
    hold.store (true, std::memory_order_relaxed);
}

void QFModulationState::addConnection (QFModulationConnection& connection)
{
    connections.push_back (&connection);
}

void QFModulationState::removeConnection (QFModulationConnection& connection) noexcept
{
    // Drops every entry for this connection and keeps the others in order; an unlisted one changes
    // nothing.
    connections.erase (std::remove (connections.begin(), connections.end(), &connection), connections.end());
}
