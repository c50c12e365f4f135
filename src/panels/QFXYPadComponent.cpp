/*
 * Draws the blend pad and translates between pointer positions and the engine's polar position, an
 * angle and a distance where 1 equals padRadius. The engine owns the position: a press is
 * constrained to the outline and sent to it, and painting reads it back. resized sets padArea and
 * padRadius, on which all the geometry rests. Engine and library notifications cause repaints, and
 * a timer adds them while the pad is active and its movement runs. Until bind is called, the pad
 * draws with its point in the centre and ignores the mouse.
 */
#include "panels/QFXYPadComponent.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "processor/QFManager.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
// Half the diagonal of a square is its side times this factor.
constexpr float sqrtHalf = 0.70710678f;
constexpr float fontKerning = 0.1f;

// The angle of place 0. Since y grows downwards, 3 pi / 4 and 5 pi / 6 lie at the lower left, and
// pi lies straight to the left.
float startAngle (int numTaking)
{
    if (numTaking == 4)
        return 3.0f * pi / 4.0f;
    if (numTaking == 3)
        return 5.0f * pi / 6.0f;
    return pi;
}

juce::Path closedPolygon (juce::Point<float> centre, float radius, std::initializer_list<float> angles)
{
    juce::Path path;
    bool first = true;
    for (auto a : angles)
    {
        const auto corner = centre + juce::Point<float> (std::cos (a), std::sin (a)) * radius;
        if (first)
            path.startNewSubPath (corner);
        else
            path.lineTo (corner);
        first = false;
    }
    path.closeSubPath();
    return path;
}
} // namespace

QFXYPadComponent::QFXYPadComponent (QFManager& managerToUse) : manager (managerToUse)
{
    // paint fills the whole area, so what lies behind need not be drawn.
    setOpaque (true);
    manager.getLibraryManager().listeners.add (this);
}

QFXYPadComponent::~QFXYPadComponent()
{
    // Both listener lists hold a plain pointer to this component, so it must leave them before it
    // is gone.
    manager.getLibraryManager().listeners.remove (this);
    if (engine != nullptr)
        engine->listeners.remove (this);
    stopTimer();
}

void QFXYPadComponent::bind (QFXYPadEngine& engineToUse)
{
    if (engine != nullptr && engine != &engineToUse)
        engine->listeners.remove (this);
    engine = &engineToUse;
    engine->listeners.add (this);
    // The handlers are called directly so that the view takes on the engine's present state
    // without waiting for a change.
    xyActiveChanged (engine->isActive());
    xyMovementActiveChanged (engine->isMovementActive());
    xyPositionChanged (engine->getAngle(), engine->getDistance());
}

//==================================================================================================
// Geometry

void QFXYPadComponent::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto side = QFProportions::percentOf (width, padSidePercentOfWidth);
    // At 400 by 600 the side is 240, and the square starts at x = 80 and y = 180 + 60 = 240, which
    // is below the middle.
    padArea = { (width - side) / 2.0f,
                (height - side) / 2.0f + QFProportions::percentOf (height, padDropPercentOfHeight), side, side };
    // The distance from the centre to a corner of the square: a side of 240 gives about 169.7.
    padRadius = std::min (padArea.getWidth(), padArea.getHeight()) * sqrtHalf;
    repaint();
}

// The corners are listed in the order in which getNumberCentre places the numbers, starting at
// startAngle and going down by equal angles, so the two must change together. Triangle and square
// share padRadius, and so lie on the same circle. A count other than 3 or 4 gets the flat bar.
juce::Path QFXYPadComponent::createOutlinePath (int numTaking) const
{
    const auto centre = getPadCentre();
    if (numTaking == 4)
        return closedPolygon (centre, padRadius, { 3.0f * pi / 4.0f, pi / 4.0f, -pi / 4.0f, -3.0f * pi / 4.0f });
    if (numTaking == 3)
        return closedPolygon (centre, padRadius, { 5.0f * pi / 6.0f, pi / 6.0f, -pi / 2.0f });

    juce::Path line;
    line.addRectangle (padArea.getX(), padArea.getY() + padArea.getHeight() * lineTopShare, padArea.getWidth(),
                       padArea.getHeight() * (lineBottomShare - lineTopShare));
    return line;
}

juce::Point<float> QFXYPadComponent::constrainToOutline (juce::Point<float> p) const
{
    const int numTaking = numLayersTakingPart();
    auto outline = createOutlinePath (numTaking);
    // The two-layer bar is reduced to its middle line, so the point moves only sideways and its
    // thickness has no effect on the blend position.
    if (numTaking == 2)
    {
        const auto bounds = outline.getBounds();
        outline.clear();
        outline.startNewSubPath (bounds.getX(), bounds.getCentreY());
        outline.lineTo (bounds.getRight(), bounds.getCentreY());
    }

    const auto bounds = outline.getBounds();
    // The line for two layers has bounds of no height, so it never passes this test and goes on to
    // the nearest point. A position exactly on the border does so too.
    const bool strictlyInsideBounds =
        p.x > bounds.getX() && p.x < bounds.getRight() && p.y > bounds.getY() && p.y < bounds.getBottom();
    if (strictlyInsideBounds && outline.contains (p))
        return p;

    juce::Point<float> nearest;
    outline.getNearestPoint (p, nearest);
    return nearest;
}

float QFXYPadComponent::numberRadius (int numTaking) const
{
    // The line ends half a side from the centre, not half a diagonal. With a side of 240 the ends
    // are at 120 and the numbers at 114.
    const auto radius = numberRadiusShare * padRadius;
    return numTaking == 2 ? radius * sqrtHalf : radius;
}

juce::Point<float> QFXYPadComponent::getNumberCentre (int place, int numTaking) const
{
    // Four layers give 3 pi / 4, pi / 4, -pi / 4 and -3 pi / 4: lower left, lower right, upper
    // right, upper left.
    const auto a = startAngle (numTaking) - (float) place * twoPi / (float) numTaking;
    const auto r = numberRadius (numTaking);
    return getPadCentre() + juce::Point<float> (std::cos (a), std::sin (a)) * r;
}

juce::Point<float> QFXYPadComponent::getPointCentre() const
{
    if (engine == nullptr)
        return getPadCentre();
    // The reverse of setPositionFromMouse; both must measure the distance in units of padRadius.
    const auto reach = engine->getDistance() * padRadius;
    return getPadCentre() + juce::Point<float> (std::cos (engine->getAngle()), std::sin (engine->getAngle())) * reach;
}

int QFXYPadComponent::numLayersTakingPart() const
{
    // Without an engine the outline is drawn as if every layer took part.
    return engine != nullptr ? engine->getNumLayersTakingPart() : QFXYPadEngine::numLayers;
}

bool QFXYPadComponent::isPadActive() const
{
    return engine != nullptr && engine->isActive();
}

//==================================================================================================
// Drawing

juce::Path QFXYPadComponent::createScaledOutline() const
{
    const auto centre = getPadCentre();
    auto outline = createOutlinePath (numLayersTakingPart());
    // Only the painted shape is enlarged. constrainToOutline uses the unscaled outline, so the
    // point's centre stays inside the drawn edge.
    outline.applyTransform (juce::AffineTransform::scale (outlineScale, outlineScale, centre.x, centre.y));
    return outline;
}

void QFXYPadComponent::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
    const int numTaking = numLayersTakingPart();
    const auto scaledOutline = createScaledOutline();

    g.setColour (QFColours::textEditorBackground);
    g.fillPath (scaledOutline.createPathWithRoundedCorners (
        QFProportions::percentOf (padArea.getHeight(), outlineCornerPercent)));

    // The point is painted last so that the glow and the numbers cannot cover it.
    paintNumbers (g, numTaking);
    paintGlow (g, scaledOutline, numTaking);
    paintFloorShadow (g, scaledOutline);
    paintPoint (g);
}

void QFXYPadComponent::paintNumbers (juce::Graphics& g, int numTaking) const
{
    const auto height = (float) getHeight();
    g.setFont (QFFonts::getSemiBoldFont (QFProportions::percentOf (height, numberFontPercent), fontKerning));
    const auto side = std::max (0.0f, QFProportions::percentOf (height, numberBoxPercent));
    const auto alpha = isPadActive() ? numberAlphaActive : numberAlphaInactive;

    int place = 0;
    for (int layer = 0; layer < QFXYPadEngine::numLayers; ++layer)
    {
        if (engine == nullptr || ! engine->isLayerEnabled (layer))
            continue;
        // place counts enabled layers only, so the numbers fill the corners without gaps. With
        // layers 0 and 2 enabled, the texts 1 and 3 take places 0 and 1.
        const auto centre = getNumberCentre (place++, numTaking);
        const juce::Rectangle<int> box ((int) std::lround (centre.x - side / 2.0f),
                                        (int) std::lround (centre.y - side / 2.0f), (int) std::lround (side),
                                        (int) std::lround (side));
        g.setColour (findCurrentPackColour (*this, (juce::uint8) layer).withAlpha (alpha));
        g.drawText (juce::String (layer + 1), box, juce::Justification::centred, true);
    }
}

void QFXYPadComponent::paintGlow (juce::Graphics& g, const juce::Path& scaledOutline, int numTaking) const
{
    if (numTaking == 2)
        return;

    const auto centre = getPadCentre();
    const auto r = numberRadius (numTaking);
    const auto glowColour = juce::Colours::white.withAlpha (isPadActive() ? glowAlphaActive : glowAlphaInactive);
    // A radial gradient that fades from the centre to nothing at the given radius, so the lines
    // drawn with it vanish outwards.
    const auto gradient = [&] (float radius)
    {
        return juce::ColourGradient (glowColour, centre, juce::Colours::white.withAlpha (0.0f),
                                     centre.translated (radius, 0.0f), true);
    };

    auto inner = scaledOutline;
    // This scale comes on top of outlineScale, so the inner outline lies at 1.05 * 0.6 = 0.63 of
    // the full size.
    inner.applyTransform (juce::AffineTransform::scale (innerOutlineScale, innerOutlineScale, centre.x, centre.y));
    g.setGradientFill (gradient (glowRadiusShare * r));
    g.strokePath (inner, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (numTaking == 4)
    {
        // Cutting the centre to a whole coordinate keeps the one-unit lines from being spread over
        // two.
        g.fillRect (padArea.getX(), (float) (int) centre.y, padArea.getWidth(), 1.0f);
        g.fillRect ((float) (int) centre.x, padArea.getY(), 1.0f, padArea.getHeight());
        return;
    }

    // The spokes towards the corners use a smaller radius than the inner outline, so they have
    // faded out before they reach the corners.
    g.setGradientFill (gradient (innerOutlineScale * r));
    for (auto a : { 5.0f * pi / 6.0f, pi / 6.0f, -pi / 2.0f })
        g.drawLine ({ centre, centre + juce::Point<float> (std::cos (a), std::sin (a)) * padRadius }, 1.0f);
}

void QFXYPadComponent::paintFloorShadow (juce::Graphics& g, const juce::Path& scaledOutline)
{
    const auto bounds = scaledOutline.getBounds();
    const auto pillHeight = std::max (0.0f, QFProportions::percentOf ((float) getHeight(), shadowPillPercent));
    juce::Path pill;
    // The pill hangs from the outline's lower edge and only lends its shape to the shadow; it is
    // not filled here.
    pill.addRoundedRectangle (bounds.getX(), bounds.getBottom(), bounds.getWidth(), pillHeight, pillHeight / 2.0f);
    floorShadow.drawForPath (g, pill);
}

void QFXYPadComponent::paintPoint (juce::Graphics& g) const
{
    const auto diameter = QFProportions::percentOf (padArea.getWidth(), pointDiameterPercent);
    const auto circle = juce::Rectangle<float> (diameter, diameter).withCentre (getPointCentre());
    g.setColour (pointColour.withAlpha (isPadActive() ? pointAlphaActive : pointAlphaInactive));
    g.drawEllipse (circle, 1.0f);
    // The inset applies to both sides, leaving a dot of 0.4 of the ring's diameter: a side of 240
    // gives a ring of 18 and a dot of 7.2.
    g.fillEllipse (circle.reduced (pointDotInsetShare * diameter));
}

//==================================================================================================
// Pointer input

void QFXYPadComponent::mouseDown (const juce::MouseEvent& event)
{
    if (engine == nullptr)
        return;
    // The undo step is recorded before the engine changes, and drags add none, so one gesture is
    // one step. The hold is set before the first position and ends in mouseUp.
    recordUndoStep (*this);
    engine->setPointHeld (true);
    setPositionFromMouse (event.position);
}

void QFXYPadComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (engine != nullptr)
        setPositionFromMouse (event.position);
}

void QFXYPadComponent::mouseUp (const juce::MouseEvent&)
{
    if (engine != nullptr)
        engine->setPointHeld (false);
}

void QFXYPadComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    // The press handler has already run for this click, so the undo step exists.
    if (engine != nullptr)
        engine->setPosition (0.0f, 0.0f);
}

void QFXYPadComponent::setPositionFromMouse (juce::Point<float> p)
{
    // Callers have checked engine. With a padRadius of 169.7, a press 60 to the right of the
    // centre gives angle 0 and distance of about 0.354.
    const auto offset = constrainToOutline (p) - getPadCentre();
    const auto angle = std::atan2 (offset.y, offset.x);
    const auto distance = offset.getDistanceFromOrigin() / padRadius;
    engine->setPosition (angle, distance);
}

//==================================================================================================
// Notifications

void QFXYPadComponent::xyPositionChanged (float, float)
{
    repaint();
}

void QFXYPadComponent::xyActiveChanged (bool)
{
    updateTimer();
    repaint();
}

void QFXYPadComponent::xyMovementActiveChanged (bool)
{
    updateTimer();
}

void QFXYPadComponent::xyLayersEnabledChanged()
{
    // The outline and the places of the numbers are worked out anew in paint, so a repaint is
    // enough.
    repaint();
}

void QFXYPadComponent::selectedPackChanged()
{
    // The numbers look up their pack colours while painting, so nothing has to be updated here.
    repaint();
}

void QFXYPadComponent::currentPackChanged()
{
    repaint();
}

void QFXYPadComponent::timerCallback()
{
    repaint();
}

void QFXYPadComponent::updateTimer()
{
    // The timer is needed only when the pad is active and the movement runs; other position
    // changes arrive through xyPositionChanged.
    if (engine != nullptr && engine->isActive() && engine->isMovementActive())
    {
        startTimer (movementRepaintMs);
        return;
    }
    if (isTimerRunning())
        stopTimer();
    // One last repaint shows where the point stood when the movement ended.
    repaint();
}
