#pragma once

#include <memory>

class QFParameterBase;
class QFParameter;
class QFModulationState;

/** Feeds one destination parameter from a source: a modulation link's connection (with the link's
    shared state) or an effect instance's binding to its slot's common State (without one).

    While it exists the connection is listed in its state. Installing points the destination at
    it; destroying it clears the destination's pointer when that still points here. A moved
    connection is listed afresh and the destination follows it, so a vector of connections may
    grow without leaving a parameter pointing at freed memory. */
class QFModulationConnection
{
public:
    QFModulationConnection (QFParameterBase& source, QFParameter& destination,
                            std::shared_ptr<QFModulationState> state = {});
    QFModulationConnection (QFModulationConnection&& other) noexcept;
    QFModulationConnection& operator= (QFModulationConnection&&) = delete;
    QFModulationConnection (const QFModulationConnection&) = delete;
    QFModulationConnection& operator= (const QFModulationConnection&) = delete;
    ~QFModulationConnection();

    /** Points the destination at this connection (replacing whatever fed it). */
    void install() noexcept;
    /** Clears the destination's pointer when it points here. */
    void uninstall() noexcept;
    bool isInstalled() const noexcept;

    const QFParameterBase& getSource() const noexcept { return *source; }
    QFParameter& getDestination() const noexcept { return *destination; }
    const QFModulationState* getState() const noexcept { return state.get(); }
    const std::shared_ptr<QFModulationState>& getSharedState() const noexcept { return state; }

private:
    QFParameterBase* source;
    QFParameter* destination;
    std::shared_ptr<QFModulationState> state;
};
