/*
 * Keeps the destination's pointer, the installed flag and the state's list of connections in
 * agreement. uninstall() and the destructor go by the flag alone and never look at the pointer, so
 * whatever redirects the pointer must also correct the flag of the connection that loses it.
 */
#include "parameters/QFModulationConnection.h"

#include "parameters/QFModulationState.h"
#include "parameters/QFParameter.h"

QFModulationConnection::QFModulationConnection (QFParameterBase& sourceToRead, QFParameter& parameterToFeed,
                                                std::shared_ptr<QFModulationState> sharedState)
    : source (&sourceToRead), destination (&parameterToFeed), state (std::move (sharedState))
{
    if (state != nullptr)
        state->addConnection (*this);
}

QFModulationConnection::QFModulationConnection (QFModulationConnection&& other) noexcept
    : source (other.source), destination (other.destination), state (other.state), installed (other.installed)
{
    if (state != nullptr)
    {
        // Needs the state in both objects, which is why the constructor copies the shared pointer
        // instead of moving it.
        state->removeConnection (other);
        state->addConnection (*this);
    }

    if (installed)
    {
        // Otherwise the destructor of the moved-from object would clear the pointer that now leads
        // here.
        other.installed = false;
        destination->setConnection (this);
    }
}

QFModulationConnection::~QFModulationConnection()
{
    uninstall();
    if (state != nullptr)
        state->removeConnection (*this);
}

void QFModulationConnection::install() noexcept
{
    // The connection that fed the parameter so far is alive (installed ones always are) and learns
    // that it no longer does.
    if (auto* previous = destination->getConnection(); previous != nullptr && previous != this)
        previous->installed = false;

    destination->setConnection (this);
    installed = true;
}

void QFModulationConnection::uninstall() noexcept
{
    if (! installed)
        return;

    destination->setConnection (nullptr);
    installed = false;
}
