/*
 * Publishes a range and a held value through relaxed atomics, and lists connections by address
 * without owning them.
 */
#include "performance/QFModulationState.h"

#include <algorithm>

void QFModulationState::setRange (float minimum, float maximum) noexcept
{
    // A reversed pair collapses onto the minimum: (0.8, 0.2) is stored as 0.8 to 0.8.
    range.store ({ minimum, std::max (minimum, maximum) }, std::memory_order_relaxed);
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
    // Drops every entry for this address; an absent one changes nothing.
    connections.erase (std::remove (connections.begin(), connections.end(), &connection), connections.end());
}
