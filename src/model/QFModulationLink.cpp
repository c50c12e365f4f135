/*
 * Resolves both ends of a link against a state and installs the connection between them, at
 * construction and again on reconnect.
 */
#include "model/QFModulationLink.h"

#include "model/QFModulationManager.h"
#include "parameters/QFParameter.h"

QFModulationLink::QFModulationLink (QFState& owner, const QFModulationSourceDescriptor& from,
                                    const QFModulationDestDescriptor& to)
    : source (from), destination (to), state (std::make_shared<QFModulationState>())
{
    reconnect (owner);
}

void QFModulationLink::reconnect (QFState& owner)
{
    // Dropped first, so that its clean-up cannot clear the pointer the new connection installs.
    connection.reset();
    auto* sourceObject = QFModulationManager::resolveSource (owner, source);
    auto* parameter = QFModulationManager::resolveDestination (owner, destination);
    if (parameter == nullptr)
        return;

    connection.emplace (*sourceObject, *parameter, state);
    connection->install();
}
