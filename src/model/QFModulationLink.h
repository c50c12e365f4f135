#pragma once

#include "parameters/QFModulationConnection.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "parameters/QFModulationSourceDescriptor.h"
#include "parameters/QFModulationState.h"

#include <memory>
#include <optional>
#include <vector>

class QFState;

/** A plain modulation link: a controller, a modulation engine or a macro knob drives one
    destination parameter of a state through the link's range.

    Making the link resolves both ends and installs its connection on the destination (replacing
    whatever fed it); destroying it clears the destination's pointer and drops its share of the
    state. A destination the state does not have (a hash the slot's effect lacks) leaves the link
    without a connection. */
class QFModulationLink
{
public:
    QFModulationLink (QFState& state, const QFModulationSourceDescriptor& source,
                      const QFModulationDestDescriptor& destination);

    const QFModulationSourceDescriptor& getSource() const noexcept { return source; }
    const QFModulationDestDescriptor& getDestination() const noexcept { return destination; }
    /** Renames the destination after its slot moved; the connection stays on the same parameter. */
    void moveDestination (const QFModulationDestDescriptor& moved) { destination = moved; }

    /** Resolves the destination again and installs a fresh connection on it, after the slot's
        content was rebuilt; the settings stay. */
    void reconnect (QFState& owner);

    QFModulationState& getState() const noexcept { return *state; }
    const std::shared_ptr<QFModulationState>& getSharedState() const noexcept { return state; }
    bool isConnected() const noexcept { return connection.has_value(); }

    /** The value the link applies to its destination, bypass left aside; empty when the link has
        no connection. */
    std::vector<float> getCurrentValues() const { return state->getCurrentValues(); }

private:
    QFModulationSourceDescriptor source;
    QFModulationDestDescriptor destination;
    std::shared_ptr<QFModulationState> state;
    // Declared after the state: the connection leaves the state's list before the state goes.
    std::optional<QFModulationConnection> connection;

    JUCE_DECLARE_NON_COPYABLE (QFModulationLink)
};
