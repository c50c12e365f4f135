#pragma once

#include "core/QFConstants.h"
#include "core/qfl/ListenerList.h"
#include "session/QFPlayhead.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <optional>

class QFState;

/** The movement shapes of the XY pad, stored by number. */
enum class QFMovementShapes : juce::uint8
{
    circle = 0,
    square = 1,
    triangle = 2,
    triangleInverted = 3,
    infinite = 4,
    eight = 5,
    random = 6,
    randomMove = 7,
};

/** The XY pad of a state: blends the layers by the position of one point on a pad.

    Every layer that takes part owns a corner of the pad's outline (a square for four, a triangle
    for three, the two ends of a line for two); the nearer the point lies to a corner, the louder
    that layer plays, with an equal-power law. The point is placed by the pad page or moves by itself
    along one of eight shapes, free-running at a rate (four phase units per cycle) or locked to the
    host's play position (one cycle per loop length). The stand-alone program has no host transport:
    there the movement always runs free and sync is neither set nor loaded.

    The point is kept in polar form around the pad's centre: distance 1 is a corner of the outline.

    Settings, point and gains are guarded by one recursive lock. Setters take it on the message
    thread and call the listeners while they hold it. process holds it on the audio thread for a
    whole sub-block while the point moves, so a setter never changes what a sub-block sees halfway
    and process never has to notify. The renderers, the pad page and the pad view read the fields
    through the lock-free getters: each field is one atomic scalar. */
class QFXYPadEngine
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void xyPositionChanged (float /*angle*/, float /*distance*/) {}
        virtual void xyActiveChanged (bool) {}
        virtual void xyMovementActiveChanged (bool) {}
        virtual void xyMovementSyncActiveChanged (bool) {}
        virtual void xyMovementShapeChanged (QFMovementShapes) {}
        virtual void xyMovementFrequencyChanged (float) {}
        virtual void xyMovementLoopLengthRateChanged (QFLoopLength) {}
        virtual void xyMovementShapeAmplitudChanged (float) {}
        virtual void xyLayersEnabledChanged() {}
    };

    /** A position on the pad in the order clampPosition gives it. */
    struct PolarPoint
    {
        float distance = 0.0f;
        float angle = 0.0f;
    };

    static constexpr int numLayers = QFConstants::numLayers;
    /** Never fewer layers take part: switching one more out is refused. */
    static constexpr int minLayersTakingPart = 2;
    static constexpr float defaultFrequency = 1.0f;
    static constexpr QFLoopLength defaultLoopLength = QFLoopLength::oneBar;
    static constexpr float defaultShapeAmplitud = 0.5f;
    /** Phase units in one cycle of a shape; the random shapes change four times per cycle. */
    static constexpr float cycleLength = 4.0f;
    /** A corner of the outline lies at distance 1. */
    static constexpr float cornerDistance = 1.0f;
    static constexpr float initialMoveStep = 1.0e-5f;
    static constexpr float initialLegPoint = 0.5f;

    QFXYPadEngine (QFPlayhead& playhead, QFState& state);

    /** phaseIncrement = movementFrequency / sampleRate; the state calls it when prepared. */
    void prepare (double sampleRate);

    // Setters (message thread).
    /** When different; switching on recomputes the gains at once. */
    void setActive (bool shouldBeActive);
    /** When different. */
    void setMovementActive (bool shouldMove);
    /** When different; refused in the stand-alone program. */
    void setMovementSyncActive (bool shouldSync);
    /** Always stores and notifies; RANDOM move starts a new leg. */
    void setMovementShapeSelected (QFMovementShapes shape);
    /** When different; also sets the phase increment. */
    void setMovementFrequency (float frequency);
    /** When different; limited to the nine loop lengths. */
    void setMovementLoopLengthRate (QFLoopLength loopLength);
    /** When different. */
    void setMovementShapeAmplitud (float amplitude);
    /** Switches a layer in or out of the pad. Switching out one of only two is refused; going down
        from three to two resets the shape to CIRCLE. The point is then fitted to the new outline. */
    void setLayerEnabled (int layer, bool enabled);
    /** Places the point (already fitted to the outline by the caller) and recomputes the gains. */
    void setPosition (float angle, float distance);
    /** While the user holds the point, the movement pauses and every placement is notified. */
    void setPointHeld (bool held);

    /** Audio thread, once per render sub-block: moves the point sample by sample while the pad is
        on, the movement runs and the point is not held. */
    void process (int numSamples);

    /** Recomputes the gains of the taking-part layers while the pad is on, then notifies the
        position unless the movement runs untouched. The caller holds the lock. */
    void updateLayerGains();
    /** The current point fitted to the outline of the current number of layers. */
    PolarPoint clampPosition() const;
    /** The closed outline for 3 or 4 layers in pad coordinates; empty for any other number. */
    static juce::Path getPadOutline (int numLayersTakingPart);
    /** Starts a new leg of the RANDOM move shape towards a fresh random point. */
    void randomizeMovementTarget (int numLayersTakingPart);

    /** Fills the "XYPAD" element. */
    void saveToXml (juce::XmlElement& element) const;
    /** Reads the "XYPAD" element; missing attributes take the defaults, hostile ones are limited. */
    void loadFromXml (const juce::XmlElement& element);

    // Read access without the lock (renderers, pad page, pad view).
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    float getAngle() const noexcept { return angle.load (std::memory_order_relaxed); }
    float getDistance() const noexcept { return distance.load (std::memory_order_relaxed); }
    bool isMovementActive() const noexcept { return movementActive.load (std::memory_order_relaxed); }
    bool isMovementSyncActive() const noexcept { return movementSyncActive.load (std::memory_order_relaxed); }
    QFMovementShapes getMovementShape() const noexcept { return movementShape.load (std::memory_order_relaxed); }
    float getMovementFrequency() const noexcept { return movementFrequency.load (std::memory_order_relaxed); }
    QFLoopLength getMovementLoopLength() const noexcept { return movementLoopLength.load (std::memory_order_relaxed); }
    float getShapeAmplitud() const noexcept { return shapeAmplitud.load (std::memory_order_relaxed); }
    bool isNotHeld() const noexcept { return notHeld.load (std::memory_order_relaxed); }
    bool isLayerEnabled (int layer) const noexcept;
    float getLayerGain (int layer) const noexcept;
    /** The number of layers that take part, counted afresh. */
    int getNumLayersTakingPart() const noexcept;
    /** What a layer's renderer applies: the pad's gain while the pad is on and the layer takes
        part, else 1. */
    float getLayerWeight (int layer) const noexcept;

    // Under the lock (movement state, for the pad page and tests).
    float getPhase() const;
    float getPhaseIncrement() const;

    /** Reseeds the generator of the random shapes, so that a run can be repeated. */
    void setRandomSeed (juce::int64 seed);

    qfl::ListenerList<Listener> listeners;

private:
    using Vec = juce::Point<float>;

    void storePoint (PolarPoint point);
    void computeLayerGains (int numTakingPart);
    void computeSquareGains (float x, float y);
    void computeTriangleGains (float x, float y);
    void computeLineGains (float x);
    void storeInTakingPartOrder (const float* gains, int numGains);

    float syncedPhase() const noexcept;
    float loopSamples() const noexcept;
    std::optional<PolarPoint> shapePoint (float p, int numTakingPart, bool synced);
    std::optional<PolarPoint> randomJumpPoint (float p, int numTakingPart);
    PolarPoint randomMovePoint (int numTakingPart, bool synced);
    Vec drawPointInSquare();
    Vec fitIntoOutline (Vec point, int numTakingPart);
    bool isMoving() const noexcept;
    float advanceFreePhase();
    void notifyShapeChanged();

    QFMovementShapes loadShape (const juce::XmlElement& element);
    void loadLayersEnabled (const juce::XmlElement& element, QFMovementShapes storedShape);
    void loadPoint (const juce::XmlElement& element);

    QFPlayhead& playhead;
    QFState& state;
    const bool standalone;

    std::atomic<bool> active { false };
    std::atomic<float> angle { 0.0f };
    std::atomic<float> distance { 0.0f };
    std::atomic<bool> movementActive { false };
    std::atomic<bool> movementSyncActive { false };
    std::atomic<QFMovementShapes> movementShape { QFMovementShapes::circle };
    std::atomic<float> movementFrequency { defaultFrequency };
    std::atomic<QFLoopLength> movementLoopLength { defaultLoopLength };
    std::atomic<float> shapeAmplitud { defaultShapeAmplitud };
    std::atomic<bool> notHeld { true };
    std::array<std::atomic<bool>, numLayers> layerEnabled { true, true, true, true };
    std::array<std::atomic<float>, numLayers> layerGain { 1.0f, 1.0f, 1.0f, 1.0f };

    // The movement's own state: read and written under the lock only.
    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    juce::Random random;
    float lastRandomStep = -1.0f;
    Vec randomPoint;
    Vec moveTarget { initialLegPoint, initialLegPoint };
    Vec movePrevious { initialLegPoint, initialLegPoint };
    float moveProgress = 0.0f;
    float moveStep = initialMoveStep;

    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (QFXYPadEngine)
};
