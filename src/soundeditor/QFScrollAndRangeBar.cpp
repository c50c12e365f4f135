/*
 * Keeps two fractions of the bar's width and turns mouse drags into new values for them. paint
 * works out the three grab zones from the current range, mouseDown picks one of them, and
 * mouseDrag moves an end or the whole range until mouseUp. The setters store, repaint and, when
 * asked, notify, so an owner that mirrors its own model passes false to avoid an echo.
 */
#include "soundeditor/QFScrollAndRangeBar.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int halfZonePercent = 50;
constexpr float bandInsetPercent = 45.3f;
/** Presses are tested at this fixed height, so a bar must be taller than it to be grabbed. */
constexpr int hitTestY = 10;
const juce::Colour trackColour { 0xff26272f };
const juce::Colour spanColour { 0xff9396aa };
} // namespace

// Stores the value unchecked; the limit against the other end is applied by mouseDrag.
void QFScrollAndRangeBar::setMin (float value, bool notify)
{
    min = value;
    repaint();
    if (notify)
        listeners.call (&Listener::minChanged, this, value);
}

void QFScrollAndRangeBar::setMax (float value, bool notify)
{
    max = value;
    repaint();
    if (notify)
        listeners.call (&Listener::maxChanged, this, value);
}

void QFScrollAndRangeBar::setRange (float newMin, float newMax, bool notify)
{
    // A refused range is dropped whole: nothing is stored, repainted or notified.
    if (excludeEnds && (newMin <= 0.0f || newMax >= 1.0f))
        return;
    min = newMin;
    max = newMax;
    repaint();
    if (notify)
        listeners.call (&Listener::rangeChanged, this, newMin, newMax);
}

void QFScrollAndRangeBar::resized()
{
    drawingArea = getLocalBounds();
}

void QFScrollAndRangeBar::updateZones()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto half = h * halfZonePercent / 100;
    const auto minX = (int) (min * (float) w);
    const auto maxX = (int) (max * (float) w);
    const auto side = std::max (h, 0);
    // With a 200 x 20 bar and a range of 0.25 to 0.75, the left zone is 40 to 60, the right one
    // 140 to 160 and the middle one 60 to 140. When the end zones overlap, the middle gets width
    // 0.
    leftZone = { minX - half, 0, side, h };
    rightZone = { maxX + half - side, 0, side, h };
    const auto leftEdge = leftZone.getRight();
    middleZone = { std::min (rightZone.getX(), leftEdge), 0, std::max (0, rightZone.getX() - leftEdge), h };
}

void QFScrollAndRangeBar::paint (juce::Graphics& g)
{
    // Every change of the range repaints, so the zones are brought up to date here.
    updateZones();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto bandY = h * bandInsetPercent / 100.0f;
    const auto bandHeight = std::max (0.0f, h - 2.0f * bandY);
    const auto corner = bandHeight / 2.0f;

    juce::Path pill;
    pill.addRoundedRectangle (0.0f, bandY, w, bandHeight, std::min (corner, w / 2.0f));
    g.reduceClipRegion (pill);

    g.setColour (trackColour);
    g.fillRoundedRectangle (0.0f, bandY, w, bandHeight, corner);

    // Gives back the half zone at each side that the middle zone leaves out, so 60 to 140 is drawn
    // as 50 to 150.
    const auto widen = h * (float) halfZonePercent / 100.0f;
    g.setColour (spanColour);
    g.fillRoundedRectangle ((float) middleZone.getX() - widen, bandY, (float) middleZone.getWidth() + 2.0f * widen,
                            bandHeight, corner);
}

QFScrollAndRangeBar::Drag QFScrollAndRangeBar::hitTestZones (int x) const
{
    const juce::Point<int> point { x, hitTestY };
    // Where the two end zones overlap, the minimum end wins.
    if (leftZone.contains (point))
        return Drag::minimumEnd;
    if (rightZone.contains (point))
        return Drag::maximumEnd;
    if (middleZone.contains (point))
        return Drag::wholeRange;
    return Drag::none;
}

float QFScrollAndRangeBar::fractionOf (int x) const
{
    return std::clamp ((float) x / (float) std::max (1, getWidth()), 0.0f, 1.0f);
}

void QFScrollAndRangeBar::mouseMove (const juce::MouseEvent& event)
{
    const auto zone = hitTestZones (event.x);
    if (zone == Drag::minimumEnd || zone == Drag::maximumEnd)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (zone == Drag::wholeRange)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void QFScrollAndRangeBar::mouseDown (const juce::MouseEvent& event)
{
    drag = hitTestZones (event.x);
    pressMin = (float) getWidth() * min;
    pressMax = (float) getWidth() * max;
}

void QFScrollAndRangeBar::mouseDrag (const juce::MouseEvent& event)
{
    if (drag == Drag::minimumEnd)
    {
        const auto v = fractionOf (event.x);
        // A step that would leave too small a span is ignored, not shortened, which also keeps the
        // ends from crossing.
        if (v <= max - minimumRange)
            setMin (v, true);
    }
    else if (drag == Drag::maximumEnd)
    {
        const auto v = fractionOf (event.x);
        if (v >= min + minimumRange)
            setMax (v, true);
    }
    else if (drag == Drag::wholeRange)
    {
        dragWholeRange (event);
    }
}

void QFScrollAndRangeBar::dragWholeRange (const juce::MouseEvent& event)
{
    const auto w = (float) std::max (1, getWidth());
    const auto dx = (float) juce::roundToInt (event.position.x - event.mouseDownPosition.x);
    // Measured from the press, so rounding does not build up: at width 200 a range of 0.25 to 0.75
    // dragged by 20 becomes 0.35 to 0.85.
    auto newMin = std::clamp ((dx + pressMin) / w, 0.0f, 1.0f);
    auto newMax = std::clamp ((dx + pressMax) / w, 0.0f, 1.0f);
    if (! excludeEnds)
    {
        if (std::floor (newMin * 100.0f) / 100.0f <= 0.0f)
        {
            // Under 0.01 the lower end snaps to its default and the upper one stays where it is,
            // so the span is not squeezed against the edge.
            newMin = defaultMin;
            newMax = max;
        }
        if (std::floor (newMax * 100.0f) / 100.0f >= 1.0f)
        {
            newMax = defaultMax;
            newMin = min;
        }
    }
    setRange (newMin, newMax, true);
}

void QFScrollAndRangeBar::mouseUp (const juce::MouseEvent&)
{
    drag = Drag::none;
}

void QFScrollAndRangeBar::mouseDoubleClick (const juce::MouseEvent&)
{
    if (excludeEnds && (defaultMin <= 0.0f || defaultMax >= 1.0f))
        return;
    min = defaultMin;
    max = defaultMax;
    repaint();
    listeners.call (&Listener::rangeChanged, this, defaultMin, defaultMax);
}
