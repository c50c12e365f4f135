#include "performance/QFXYPadEngine.h"

#include "core/QFProcessIdentity.h"

#include <cmath>

namespace
{
using Vec = juce::Point<float>;

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float sqrt2 = juce::MathConstants<float>::sqrt2;
constexpr float sqrtHalf = sqrt2 * 0.5f;

/** The free phase is reduced by a whole turn whenever it reaches one (it restarts at the end of
    every cycle first, unless a single step is longer than a cycle). */
constexpr float phaseWrapLimit = twoPi;
constexpr int lastLoopLength = QFPlayhead::numLoopLengths - 1;
constexpr int lastStorableShape = 255;
constexpr float maxAmplitud = 1.0f;

/** The shapes' scale R relative to the amplitude: the radius of the circle inscribed in the square
    (and half the line) at amplitude 1, and the one inscribed in the triangle. */
constexpr float squareAndLineScale = sqrtHalf;
constexpr float triangleScale = 0.5f;
/** The figure eights are half as wide across as they are long. */
constexpr float eightWidth = 0.5f;
/** The triangle shapes visit three corners per cycle. */
constexpr float triangleCorners = 3.0f;

constexpr float squareShapeBase = 3.0f * pi / 4.0f;
constexpr float squareShapeStep = halfPi;
constexpr float triangleShapeBase = -halfPi;
constexpr float invertedTriangleShapeBase = halfPi;
constexpr float triangleShapeStep = 2.0f * pi / 3.0f;

const std::array<float, 4> squareCornerAngles { 3.0f * pi / 4.0f, pi / 4.0f, -pi / 4.0f, -3.0f * pi / 4.0f };
const std::array<float, 3> triangleCornerAngles { 5.0f * pi / 6.0f, pi / 6.0f, -halfPi };

Vec cornerAt (float angle, float radius = QFXYPadEngine::cornerDistance)
{
    return { radius * std::cos (angle), radius * std::sin (angle) };
}

Vec toCartesian (float angle, float distance)
{
    return { distance * std::cos (angle), distance * std::sin (angle) };
}

QFXYPadEngine::PolarPoint toPolar (Vec point)
{
    return { std::sqrt (point.x * point.x + point.y * point.y), std::atan2 (point.y, point.x) };
}

/** The corners of the outline for 3 or 4 layers, in corner order; none for any other number. */
struct Outline
{
    std::array<Vec, 4> corners {};
    int count = 0;

    explicit Outline (int numLayersTakingPart)
    {
        if (numLayersTakingPart == 4)
            for (const auto a : squareCornerAngles)
                corners[(size_t) count++] = cornerAt (a);
        else if (numLayersTakingPart == 3)
            for (const auto a : triangleCornerAngles)
                corners[(size_t) count++] = cornerAt (a);
    }

    Vec corner (int k) const { return corners[(size_t) (k % count)]; }

    /** Inside or on the outline: the point lies on the same side of every edge (the outlines are convex). */
    bool contains (Vec p) const
    {
        bool anyLeft = false, anyRight = false;
        for (int k = 0; k < count; ++k)
        {
            const auto a = corner (k), b = corner (k + 1);
            const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            anyLeft = anyLeft || cross > 0.0f;
            anyRight = anyRight || cross < 0.0f;
        }
        return ! (anyLeft && anyRight);
    }

    Vec nearestPointOnOutline (Vec p) const
    {
        Vec nearest = corner (0);
        float nearestSquared = std::numeric_limits<float>::max();
        for (int k = 0; k < count; ++k)
        {
            const auto a = corner (k), edge = corner (k + 1) - a;
            const float along = juce::jlimit (0.0f, 1.0f, (p - a).getDotProduct (edge) / edge.getDotProduct (edge));
            const auto candidate = a + edge * along;
            const float squared = (p - candidate).getDotProduct (p - candidate);
            if (squared < nearestSquared)
            {
                nearest = candidate;
                nearestSquared = squared;
            }
        }
        return nearest;
    }
};

/** The point at fraction s of a walk along corners at `radius`, the corner k lying at base - k x step. */
Vec cornerWalk (float base, float step, float s, float radius)
{
    const float k = std::floor (s);
    const auto from = cornerAt (base - k * step, radius);
    const auto to = cornerAt (base - (k + 1.0f) * step, radius);
    return from + (to - from) * (s - k);
}

/** A stored decimal as a float, or the fallback when it is not a finite float. */
float finiteOr (double value, float fallback)
{
    const auto narrowed = (float) value;
    return std::isfinite (narrowed) ? narrowed : fallback;
}

float limitedAmplitud (float amplitude)
{
    return juce::jlimit (0.0f, maxAmplitud, amplitude);
}

juce::String layerEnabledAttribute (int layer)
{
    return "layerEnabled" + juce::String (layer);
}
} // namespace

QFXYPadEngine::QFXYPadEngine (QFPlayhead& playheadRecord, QFState& owner)
    : playhead (playheadRecord), state (owner), standalone (QFProcessIdentity::isStandaloneApplication())
{
    juce::ignoreUnused (state);
    // Right for the play head's rate already, in case the state renders before it is prepared.
    prepare (playhead.sampleRate);
}

void QFXYPadEngine::prepare (double sampleRate)
{
    const juce::ScopedLock sl (lock);
    phaseIncrement = getMovementFrequency() / (float) sampleRate;
}

//==============================================================================
void QFXYPadEngine::setActive (bool shouldBeActive)
{
    const juce::ScopedLock sl (lock);
    if (isActive() == shouldBeActive)
        return;
    active.store (shouldBeActive, std::memory_order_relaxed);
    if (shouldBeActive)
        updateLayerGains();
    listeners.call ([this] (Listener& l) { l.xyActiveChanged (isActive()); });
}

void QFXYPadEngine::setMovementActive (bool shouldMove)
{
    const juce::ScopedLock sl (lock);
    if (isMovementActive() == shouldMove)
        return;
    movementActive.store (shouldMove, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.xyMovementActiveChanged (isMovementActive()); });
}

void QFXYPadEngine::setMovementSyncActive (bool shouldSync)
{
    if (standalone)
        return;
    const juce::ScopedLock sl (lock);
    if (isMovementSyncActive() == shouldSync)
        return;
    movementSyncActive.store (shouldSync, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.xyMovementSyncActiveChanged (isMovementSyncActive()); });
}

void QFXYPadEngine::setMovementShapeSelected (QFMovementShapes shape)
{
    const juce::ScopedLock sl (lock);
    movementShape.store (shape, std::memory_order_relaxed);
    if (shape == QFMovementShapes::randomMove)
        randomizeMovementTarget (getNumLayersTakingPart());
    notifyShapeChanged();
}

void QFXYPadEngine::notifyShapeChanged()
{
    listeners.call ([this] (Listener& l) { l.xyMovementShapeChanged (getMovementShape()); });
}

void QFXYPadEngine::setMovementFrequency (float frequency)
{
    const juce::ScopedLock sl (lock);
    if (getMovementFrequency() == frequency)
        return;
    movementFrequency.store (frequency, std::memory_order_relaxed);
    phaseIncrement = frequency / (float) playhead.sampleRate;
    listeners.call ([this] (Listener& l) { l.xyMovementFrequencyChanged (getMovementFrequency()); });
}

void QFXYPadEngine::setMovementLoopLengthRate (QFLoopLength loopLength)
{
    const auto limited = (QFLoopLength) juce::jlimit (0, lastLoopLength, (int) loopLength);
    const juce::ScopedLock sl (lock);
    if (getMovementLoopLength() == limited)
        return;
    movementLoopLength.store (limited, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.xyMovementLoopLengthRateChanged (getMovementLoopLength()); });
}

void QFXYPadEngine::setMovementShapeAmplitud (float amplitude)
{
    // The shapes are sized by it on the audio thread: a NaN would reach the layers' gains.
    if (std::isnan (amplitude))
        return;
    const auto limited = limitedAmplitud (amplitude);
    const juce::ScopedLock sl (lock);
    if (getShapeAmplitud() == limited)
        return;
    shapeAmplitud.store (limited, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.xyMovementShapeAmplitudChanged (getShapeAmplitud()); });
}

void QFXYPadEngine::setLayerEnabled (int layer, bool enabled)
{
    if (! juce::isPositiveAndBelow (layer, numLayers))
        return;

    const int n = getNumLayersTakingPart();
    const bool switchingOut = isLayerEnabled (layer) && ! enabled;
    if (switchingOut && n <= minLayersTakingPart)
        return;

    if (switchingOut && n == minLayersTakingPart + 1)
    {
        // Most shapes have no path on the two layers' line.
        const juce::ScopedLock sl (lock);
        movementShape.store (QFMovementShapes::circle, std::memory_order_relaxed);
        notifyShapeChanged();
    }

    {
        // Stored under the lock so that a moving sub-block sees one outline throughout.
        const juce::ScopedLock sl (lock);
        layerEnabled[(size_t) layer].store (enabled, std::memory_order_relaxed);
    }
    listeners.call ([] (Listener& l) { l.xyLayersEnabledChanged(); });

    const auto fitted = clampPosition();
    const juce::ScopedLock sl (lock);
    storePoint (fitted);
}

void QFXYPadEngine::setPosition (float newAngle, float newDistance)
{
    const juce::ScopedLock sl (lock);
    storePoint ({ newDistance, newAngle });
}

void QFXYPadEngine::setPointHeld (bool held)
{
    if (isNotHeld() == ! held)
        return;
    const juce::ScopedLock sl (lock);
    notHeld.store (! held, std::memory_order_relaxed);
}

void QFXYPadEngine::setRandomSeed (juce::int64 seed)
{
    const juce::ScopedLock sl (lock);
    random.setSeed (seed);
}

//==============================================================================
bool QFXYPadEngine::isLayerEnabled (int layer) const noexcept
{
    return layerEnabled[(size_t) layer].load (std::memory_order_relaxed);
}

float QFXYPadEngine::getLayerGain (int layer) const noexcept
{
    return layerGain[(size_t) layer].load (std::memory_order_relaxed);
}

int QFXYPadEngine::getNumLayersTakingPart() const noexcept
{
    int n = 0;
    for (const auto& enabled : layerEnabled)
        n += enabled.load (std::memory_order_relaxed) ? 1 : 0;
    return n;
}

float QFXYPadEngine::getLayerWeight (int layer) const noexcept
{
    return isActive() && isLayerEnabled (layer) ? getLayerGain (layer) : 1.0f;
}

float QFXYPadEngine::getPhase() const
{
    const juce::ScopedLock sl (lock);
    return phase;
}

float QFXYPadEngine::getPhaseIncrement() const
{
    const juce::ScopedLock sl (lock);
    return phaseIncrement;
}

//==============================================================================
void QFXYPadEngine::storePoint (PolarPoint point)
{
    angle.store (point.angle, std::memory_order_relaxed);
    distance.store (point.distance, std::memory_order_relaxed);
    updateLayerGains();
}

void QFXYPadEngine::updateLayerGains()
{
    if (isActive())
        computeLayerGains (getNumLayersTakingPart());

    // While the movement runs untouched the pad view reads the point itself; process therefore
    // never gets here with a notification to queue.
    if (isMovementActive() && isNotHeld())
        return;
    listeners.call ([a = getAngle(), d = getDistance()] (Listener& l) { l.xyPositionChanged (a, d); });
}

void QFXYPadEngine::computeLayerGains (int numTakingPart)
{
    const float a = getAngle(), d = getDistance();
    if (numTakingPart == 4)
        computeSquareGains (std::cos (a) * d, std::sin (a) * d);
    else if (numTakingPart == 3)
        computeTriangleGains (d * std::cos (a), d * std::sin (a));
    else if (numTakingPart == 2)
        computeLineGains (d * std::cos (a));
}

void QFXYPadEngine::computeSquareGains (float x, float y)
{
    // Bilinear weights over the square, each under a square root: their squares add up to 1, so
    // the division only takes out rounding.
    const float X = juce::jlimit (0.0f, 1.0f, x * 0.5f * sqrt2 + 0.5f);
    const float Y = juce::jlimit (0.0f, 1.0f, y * 0.5f * sqrt2 + 0.5f);
    const std::array<float, numLayers> raw { std::sqrt ((1.0f - X) * Y), std::sqrt (X * Y), std::sqrt ((1.0f - Y) * X),
                                             std::sqrt ((1.0f - X) * (1.0f - Y)) };

    float sumOfSquares = 0.0f;
    for (const auto g : raw)
        sumOfSquares += g * g;
    const float norm = std::sqrt (sumOfSquares);

    for (size_t layer = 0; layer < raw.size(); ++layer)
        layerGain[layer].store (raw[layer] / norm, std::memory_order_relaxed);
}

void QFXYPadEngine::computeTriangleGains (float x, float y)
{
    // Barycentric weights of the point against the triangle's three corners.
    static const auto c0 = cornerAt (triangleCornerAngles[0]);
    static const auto c1 = cornerAt (triangleCornerAngles[1]);
    static const auto c2 = cornerAt (triangleCornerAngles[2]);
    static const float det = (c1.y - c2.y) * (c0.x - c2.x) + (c2.x - c1.x) * (c0.y - c2.y);

    const float w0 = ((c1.y - c2.y) * (x - c2.x) + (c2.x - c1.x) * (y - c2.y)) / det;
    const float w1 = ((c2.y - c0.y) * (x - c2.x) + (c0.x - c2.x) * (y - c2.y)) / det;
    const float w2 = 1.0f - w0 - w1;

    std::array<float, 3> gains { w0, w1, w2 };
    float sumOfSquares = 0.0f;
    for (auto& g : gains)
    {
        g = std::sqrt (juce::jlimit (0.0f, 1.0f, g));
        sumOfSquares += g * g;
    }
    const float norm = std::sqrt (sumOfSquares);
    for (auto& g : gains)
        g /= norm;

    storeInTakingPartOrder (gains.data(), (int) gains.size());
}

void QFXYPadEngine::computeLineGains (float x)
{
    // 0 at the left end, 1 at the right end, as a quarter turn: cos and sin keep the power constant.
    const float t = (x + sqrtHalf) / sqrt2;
    const float theta = t * halfPi;
    const std::array<float, 2> gains { juce::jlimit (0.0f, 1.0f, std::cos (theta)),
                                       juce::jlimit (0.0f, 1.0f, std::sin (theta)) };

    storeInTakingPartOrder (gains.data(), (int) gains.size());
}

void QFXYPadEngine::storeInTakingPartOrder (const float* gains, int numGains)
{
    // The first taking-part layer owns corner (or end) 0; the others keep their gains.
    int next = 0;
    for (size_t layer = 0; layer < layerGain.size() && next < numGains; ++layer)
        if (isLayerEnabled ((int) layer))
            layerGain[layer].store (gains[next++], std::memory_order_relaxed);
}

//==============================================================================
QFXYPadEngine::PolarPoint QFXYPadEngine::clampPosition() const
{
    const juce::ScopedLock sl (lock); // angle and distance of one and the same point
    const int n = getNumLayersTakingPart();
    const auto point = toCartesian (getAngle(), getDistance());

    if (n == 2)
    {
        const float along = juce::jlimit (0.0f, 1.0f, (point.x + sqrtHalf) / sqrt2);
        return toPolar ({ -sqrtHalf + along * sqrt2, 0.0f });
    }

    const Outline outline (n);
    if (outline.count == 0 || outline.contains (point))
        return toPolar (point);
    return toPolar (outline.nearestPointOnOutline (point));
}

juce::Path QFXYPadEngine::getPadOutline (int numLayersTakingPart)
{
    juce::Path path;
    const Outline outline (numLayersTakingPart);
    if (outline.count == 0)
        return path;

    path.startNewSubPath (outline.corner (0));
    for (int k = 1; k < outline.count; ++k)
        path.lineTo (outline.corner (k));
    path.closeSubPath();
    return path;
}

QFXYPadEngine::Vec QFXYPadEngine::drawPointInSquare()
{
    const float x = 2.0f * random.nextFloat() - 1.0f;
    const float y = 2.0f * random.nextFloat() - 1.0f;
    return { x, y };
}

QFXYPadEngine::Vec QFXYPadEngine::fitIntoOutline (Vec point, int numTakingPart)
{
    const Outline outline (numTakingPart);
    if (outline.count == 0 || outline.contains (point))
        return point;
    // Pulled inside by a random share, so that fitted points do not pile up on the outline.
    return outline.nearestPointOnOutline (point) * random.nextFloat();
}

void QFXYPadEngine::randomizeMovementTarget (int numTakingPart)
{
    const juce::ScopedLock sl (lock);
    movePrevious = moveTarget;
    if (numTakingPart <= 2)
        moveTarget = { 2.0f * random.nextFloat() - 1.0f, 0.0f };
    else
        moveTarget = fitIntoOutline (drawPointInSquare(), numTakingPart);
    moveProgress = 0.0f;
}

//==============================================================================
bool QFXYPadEngine::isMoving() const noexcept
{
    return isMovementActive() && isActive() && isNotHeld();
}

void QFXYPadEngine::process (int numSamples)
{
    if (! isMoving())
        return;

    const juce::ScopedLock sl (lock);
    if (! isMoving()) // a setter may have stopped it while this thread waited for the lock
        return;

    const bool synced = isMovementSyncActive() && ! standalone;
    const float syncedP = synced ? syncedPhase() : 0.0f;

    for (int sample = 0; sample < numSamples; ++sample)
    {
        const float p = synced ? syncedP : advanceFreePhase();
        if (const auto point = shapePoint (p, getNumLayersTakingPart(), synced))
            storePoint (*point);
        if (! synced && p >= cycleLength)
            phase = 0.0f;
    }
}

float QFXYPadEngine::advanceFreePhase()
{
    // A negative frequency freezes the movement; a NaN or infinite one would reach the gains.
    if (! (phaseIncrement >= 0.0f) || ! std::isfinite (phaseIncrement))
        phaseIncrement = 0.0f;

    const float p = phase;
    phase += phaseIncrement;
    if (phase >= phaseWrapLimit) // one remainder, not repeated subtraction: a huge step cannot hang here
        phase = std::fmod (phase, phaseWrapLimit);
    return p;
}

float QFXYPadEngine::loopSamples() const noexcept
{
    return (float) playhead.loopLengths[(size_t) getMovementLoopLength()];
}

float QFXYPadEngine::syncedPhase() const noexcept
{
    const float length = loopSamples();
    if (! (length > 0.0f) || ! std::isfinite (length))
        return 0.0f;

    auto withinLoop = std::fmod ((float) playhead.position, length);
    if (withinLoop < 0.0f) // a host's pre-roll before the timeline's start
        withinLoop += length;
    return cycleLength * withinLoop / length;
}

std::optional<QFXYPadEngine::PolarPoint> QFXYPadEngine::shapePoint (float p, int n, bool synced)
{
    const float u = p / cycleLength;
    const float A = getShapeAmplitud();
    const float R = A * (n == 3 ? triangleScale : squareAndLineScale);
    const float q = twoPi * u;

    switch (getMovementShape())
    {
        case QFMovementShapes::circle:
        {
            if (n != 2)
                return PolarPoint { R, (1.0f - u) * twoPi };
            const float v = 1.0f - u;
            return PolarPoint { R * std::abs (std::sin (twoPi * v)), std::floor (2.0f * v) * pi };
        }
        case QFMovementShapes::square:
        {
            if (n != 2)
                return toPolar (cornerWalk (squareShapeBase, squareShapeStep, p, n == 3 ? R : A));
            const float w = 2.0f * (1.0f - u);
            return PolarPoint { R * (1.0f - std::abs (2.0f * (w - std::floor (w)) - 1.0f)), std::floor (w) * pi };
        }
        case QFMovementShapes::triangle:
            if (n == 2)
                return std::nullopt;
            return toPolar (cornerWalk (triangleShapeBase, triangleShapeStep, triangleCorners * u, n == 3 ? A : R));
        case QFMovementShapes::triangleInverted:
            if (n == 2)
                return std::nullopt;
            return toPolar (cornerWalk (invertedTriangleShapeBase, triangleShapeStep, triangleCorners * u, R));
        case QFMovementShapes::infinite:
            if (n == 2)
                return std::nullopt;
            return toPolar ({ R * std::sin (q), R * eightWidth * std::sin (2.0f * q) });
        case QFMovementShapes::eight:
            if (n == 2)
                return std::nullopt;
            return toPolar ({ R * eightWidth * std::sin (2.0f * q), R * std::sin (q) });
        case QFMovementShapes::random:
            return randomJumpPoint (p, n);
        case QFMovementShapes::randomMove:
            return randomMovePoint (n, synced);
    }
    return std::nullopt; // a shape number only a document can hold
}

std::optional<QFXYPadEngine::PolarPoint> QFXYPadEngine::randomJumpPoint (float p, int n)
{
    const float A = getShapeAmplitud();
    const float step = std::floor (p);
    const bool newStep = step != lastRandomStep;

    if (n == 2)
    {
        if (! newStep)
            return std::nullopt;
        const float side = std::floor (2.0f * random.nextFloat()) * pi;
        const float along = random.nextFloat() * A * squareAndLineScale;
        lastRandomStep = step;
        return PolarPoint { along, side };
    }

    if (newStep)
    {
        randomPoint = drawPointInSquare();
        if (n == 3)
            randomPoint = fitIntoOutline (randomPoint, n);
        lastRandomStep = step;
    }
    return toPolar (randomPoint * (n == 3 ? A : A * squareAndLineScale));
}

QFXYPadEngine::PolarPoint QFXYPadEngine::randomMovePoint (int n, bool synced)
{
    const float A = getShapeAmplitud();
    const float S = n == 3 ? A : A * squareAndLineScale;

    const float length = loopSamples();
    moveStep = synced ? (length > 0.0f ? cycleLength / length : 0.0f) : phaseIncrement;
    const bool advances = ! synced || playhead.playing;

    if (moveProgress >= 1.0f)
        randomizeMovementTarget (n);

    const auto raw = movePrevious + (moveTarget - movePrevious) * moveProgress;
    if (advances)
        moveProgress += moveStep;

    const float x = juce::jlimit (-S, S, S * raw.x);
    const float y = n == 2 ? 0.0f : juce::jlimit (-S, S, S * raw.y);
    return toPolar ({ x, y });
}

//==============================================================================
void QFXYPadEngine::saveToXml (juce::XmlElement& element) const
{
    const juce::ScopedLock sl (lock);
    element.setAttribute ("active", isActive() ? 1 : 0);
    element.setAttribute ("movementActive", isMovementActive() ? 1 : 0);
    element.setAttribute ("movementSyncActive", isMovementSyncActive() ? 1 : 0);
    element.setAttribute ("movementShape", (int) getMovementShape());
    element.setAttribute ("movementFrequency", (double) getMovementFrequency());
    element.setAttribute ("movementLoopLength", (int) getMovementLoopLength());
    element.setAttribute ("shapeAmplitud", (double) getShapeAmplitud());
    element.setAttribute ("angle", (double) getAngle());
    element.setAttribute ("distance", (double) getDistance());
    for (int layer = 0; layer < numLayers; ++layer)
        element.setAttribute (layerEnabledAttribute (layer), isLayerEnabled (layer) ? 1 : 0);
}

void QFXYPadEngine::loadFromXml (const juce::XmlElement& element)
{
    // The order matters: the layer flags may reset the shape, and the point is taken as stored.
    setActive (element.getBoolAttribute ("active", false));
    setMovementActive (element.getBoolAttribute ("movementActive", false));
    setMovementSyncActive (element.getBoolAttribute ("movementSyncActive", false));
    const auto storedShape = loadShape (element);
    loadLayersEnabled (element, storedShape);
    loadPoint (element);

    setMovementFrequency (
        finiteOr (element.getDoubleAttribute ("movementFrequency", defaultFrequency), defaultFrequency));
    setMovementLoopLengthRate (
        (QFLoopLength) juce::jlimit (0, lastLoopLength,
                                     element.getIntAttribute ("movementLoopLength", (int) defaultLoopLength)));
    setMovementShapeAmplitud (
        finiteOr (element.getDoubleAttribute ("shapeAmplitud", defaultShapeAmplitud), defaultShapeAmplitud));
}

QFMovementShapes QFXYPadEngine::loadShape (const juce::XmlElement& element)
{
    // Shapes above the eight known ones are kept (the point then stands still).
    const auto shape =
        (QFMovementShapes) juce::jlimit (0, lastStorableShape, element.getIntAttribute ("movementShape", 0));
    setMovementShapeSelected (shape);
    return shape;
}

void QFXYPadEngine::loadLayersEnabled (const juce::XmlElement& element, QFMovementShapes storedShape)
{
    bool appliedAsStored = true;
    for (int layer = 0; layer < numLayers; ++layer)
    {
        const bool stored = element.getBoolAttribute (layerEnabledAttribute (layer), true);
        setLayerEnabled (layer, stored);
        appliedAsStored = appliedAsStored && isLayerEnabled (layer) == stored;
    }

    // Going down to two layers on the way resets the shape; a document that the flags fit as
    // stored was saved with its own shape on that outline and keeps it.
    if (appliedAsStored && getMovementShape() != storedShape)
        setMovementShapeSelected (storedShape);
}

void QFXYPadEngine::loadPoint (const juce::XmlElement& element)
{
    const float storedAngle = finiteOr (element.getDoubleAttribute ("angle", 0.0), 0.0f);
    const float storedDistance = finiteOr (element.getDoubleAttribute ("distance", 0.0), 0.0f);

    const juce::ScopedLock sl (lock);
    // Taken as stored, not fitted; only kept within the pad's reach, so no gain can overflow.
    storePoint ({ juce::jlimit (0.0f, cornerDistance, storedDistance), storedAngle });
}
