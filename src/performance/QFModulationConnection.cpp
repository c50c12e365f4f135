/*
 * Ties a source parameter to the destination it feeds: it is registered with the shared state, if
 * there is one, for as long as it lives, while install and uninstall separately decide whether the
 * destination points to it.
 */
#include "performance/QFModulationConnection.h"

#include "performance/QFModulationState.h"
#include "processor/QFParameter.h"

QFModulationConnection::QFModulationConnection (QFParameterBase& sourceToRead, QFParameter& parameterToFeed,
                                                std::shared_ptr<QFModulationState> sharedState)
    : source (&sourceToRead), destination (&parameterToFeed), state (std::move (sharedState))
{
    if (state != nullptr)
        state->addConnection (*this);
}

QFModulationConnection::QFModulationConnection (QFModulationConnection&& other) noexcept
    : source (other.source), destination (other.destination), state (other.state)
{
    if (state != nullptr)
    {
        state->removeConnection (other);
        state->addConnection (*this);
    }

    // The destination holds a plain pointer, so a move has to redirect it to the new address. The
    // destructor of other then finds itself not installed and leaves the destination alone.
    if (destination->getConnection() == &other)
        destination->setConnection (this);
}

QFModulationConnection::~QFModulationConnection()
{
    uninstall();
    if (state != nullptr)
        state->removeConnection (*this);
}

void QFModulationConnection::install() noexcept
{
    destination->setConnection (this);
}

void QFModulationConnection::uninstall() noexcept
{
    if (destination->getConnection() == this)
        destination->setConnection (nullptr);
}

bool QFModulationConnection::isInstalled() const noexcept
{
    return destination->getConnection() == this;
}
