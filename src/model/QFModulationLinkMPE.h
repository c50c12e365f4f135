#pragma once

#include "parameters/QFModulationDestDescriptor.h"
#include "parameters/QFModulationSourceDescriptor.h"
#include "parameters/QFModulationState.h"

#include <memory>
#include <vector>

/** A link from a per-note MPE value (strike, lift, bend, pressure, timbre) to a destination on a
    layer. It has no connection of its own: every MPE voice of the layer makes one when its note
    starts, sharing the link's state, so the state may outlive the link inside sounding voices. */
class QFModulationLinkMPE
{
public:
    /** Room in the state's list for one connection per voice of a layer's MPE synthesiser. */
    static constexpr size_t reservedConnections = 64;

    QFModulationLinkMPE (const QFModulationSourceDescriptor& source, const QFModulationDestDescriptor& destination);

    const QFModulationSourceDescriptor& getSource() const noexcept { return source; }
    const QFModulationDestDescriptor& getDestination() const noexcept { return destination; }
    /** Renames the destination after its slot moved; the voices' connections stay where they are. */
    void moveDestination (const QFModulationDestDescriptor& moved) { destination = moved; }

    QFModulationState& getState() const noexcept { return *state; }
    const std::shared_ptr<QFModulationState>& getSharedState() const noexcept { return state; }

    /** One value per sounding voice that the link reaches, bypass left aside; empty while none. */
    std::vector<float> getCurrentValues() const { return state->getCurrentValues(); }

private:
    QFModulationSourceDescriptor source;
    QFModulationDestDescriptor destination;
    std::shared_ptr<QFModulationState> state;

    JUCE_DECLARE_NON_COPYABLE (QFModulationLinkMPE)
};
