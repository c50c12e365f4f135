#pragma once

#include <memory>

class QFParameterBase;
class QFParameter;
class QFModulationState;

/** Feeds one destination parameter from a source: a modulation link's connection (with the link's
    shared state), a voice's connection of its parameter copies or of a per-note link, or an effect
    instance's binding to its slot's common State (without a state).

    While it exists the connection is listed in its state. Installing points the destination at
    it; destroying it clears the destination's pointer when that still points here. A moved
    connection is listed afresh and the destination follows it, so a vector of connections may
    grow without leaving a parameter pointing at freed memory.

    The connection knows whether its destination points at it: installing another connection on
    the same parameter takes that over, and a parameter that is destroyed first lets go of it. A
    connection that is not installed never touches its destination again, so the parameters of
    effect instances that a slot rebuild deleted are left alone when a voice drops its old
    connections. Installing, dropping and destroying parameters happen under the owning state's
    lock (or before the audio thread sees the objects). */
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
    bool isInstalled() const noexcept { return installed; }

    /** Told by the destination parameter as it is destroyed while pointing here. */
    void destinationDestroyed() noexcept { installed = false; }

    const QFParameterBase& getSource() const noexcept { return *source; }
    /** Only for comparing: the parameter may be gone when the connection is not installed. */
    const QFParameter* getDestination() const noexcept { return destination; }
    const QFModulationState* getState() const noexcept { return state.get(); }
    const std::shared_ptr<QFModulationState>& getSharedState() const noexcept { return state; }

private:
    QFParameterBase* source;
    QFParameter* destination;
    std::shared_ptr<QFModulationState> state;
    bool installed = false;
};
