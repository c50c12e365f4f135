#include "parameters/QFModulationState.h"

#include "parameters/QFModulationConnection.h"
#include "parameters/QFParameterBase.h"

#include <algorithm>

void QFModulationState::setRange (float minimum, float maximum) noexcept
{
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
    const auto w = isInverted() ? 1.0f - sourceValue : sourceValue;
    const auto mapped = limits.minimum + (limits.maximum - limits.minimum) * w;

    if (limits.minimum < 0.0f || limits.maximum > 1.0f)
        return std::clamp (mapped, 0.0f, 1.0f);
    return mapped;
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
    connections.erase (std::remove (connections.begin(), connections.end(), &connection), connections.end());
}
