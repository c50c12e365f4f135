#pragma once

#include <atomic>
#include <vector>

class QFModulationConnection;

/** The settings of one modulation link, shared by the link and every connection made for it.

    The fields are written on the message thread and read by the audio thread without a lock, each
    as a whole; the range is one atomic pair so that a reader never sees a new minimum with an old
    maximum. The connection list is only touched where connections are made and destroyed. */
class QFModulationState
{
public:
    struct Range
    {
        float minimum = 0.0f;
        float maximum = 1.0f;
    };

    Range getRange() const noexcept { return range.load (std::memory_order_relaxed); }
    /** Keeps the maximum at least the minimum. */
    void setRange (float minimum, float maximum) noexcept;

    bool isInverted() const noexcept { return invert.load (std::memory_order_relaxed); }
    void setInverted (bool shouldInvert) noexcept { invert.store (shouldInvert, std::memory_order_relaxed); }

    bool isBypassed() const noexcept { return bypass.load (std::memory_order_relaxed); }
    void setBypassed (bool shouldBypass) noexcept { bypass.store (shouldBypass, std::memory_order_relaxed); }

    bool isHeld() const noexcept { return hold.load (std::memory_order_relaxed); }
    float getHeldValue() const noexcept { return heldValue.load (std::memory_order_relaxed); }
    /** Holds the destination at a value until the hold is released. */
    void holdAt (float value) noexcept;
    void releaseHold() noexcept { hold.store (false, std::memory_order_relaxed); }

    /** Range 0..1 and no inversion; bypass and hold stay as they are. */
    void resetRangeAndInvert() noexcept;

    /** A source value through the range, inverted when asked; clamped to 0..1 only when the range
        reaches outside 0..1 (a range inside it lets an overshooting source through). */
    float map (float sourceValue) const noexcept;
    /** What a connection with this state applies, bypass left aside: the held value while held,
        else the mapped source value. */
    float valueFor (float sourceValue) const noexcept { return isHeld() ? getHeldValue() : map (sourceValue); }

    /** valueFor of each listed connection's source, in list order. */
    std::vector<float> getCurrentValues() const;

    const std::vector<QFModulationConnection*>& getConnections() const noexcept { return connections; }
    /** Room for that many connections, so that listing them on the audio thread does not allocate. */
    void reserveConnections (size_t count) { connections.reserve (count); }
    void addConnection (QFModulationConnection& connection);
    void removeConnection (QFModulationConnection& connection) noexcept;

private:
    std::atomic<Range> range { Range {} };
    std::atomic<bool> invert { false };
    std::atomic<bool> bypass { false };
    std::atomic<float> heldValue { 0.0f };
    std::atomic<bool> hold { false };
    std::vector<QFModulationConnection*> connections;
};
