/*
 * Turns a press on the list into vertical scrolling with a glide. beginDrag registers a global
 * mouse listener; mouseDrag waits until the press has moved beyond the threshold and then feeds
 * the animated offset. Changes of that offset, dragged or gliding, reach the viewport through
 * positionChanged. The listener goes at the release or at endDrag, while the offset glides on by
 * itself.
 */
#include "core/qfl/ViewportDragScroller.h"

#include <cmath>

namespace qfl
{

ViewportDragScroller::ViewportDragScroller (juce::Viewport& v) : viewport (v)
{
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    offset.addListener (this);
    offset.behaviour.setMinimumVelocity (minimumGlideVelocity);
}

ViewportDragScroller::~ViewportDragScroller()
{
    stopFollowingMouse();
    offset.removeListener (this);
}

void ViewportDragScroller::beginDrag()
{
    // Setting the position to its present value stops a running glide, so the list holds still
    // under the new press.
    offset.setPosition (offset.getPosition());
    hasDragged = false;
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

void ViewportDragScroller::endDrag()
{
    if (isDragging)
    {
        offset.endDrag();
        isDragging = false;
    }

    stopFollowingMouse();
}

void ViewportDragScroller::mouseDrag (const juce::MouseEvent& event)
{
    if (! isFollowedSource (event))
        return;

    const auto delta = event.getOffsetFromDragStart();

    if (! isDragging && std::hypot ((float) delta.x, (float) delta.y) > dragThreshold)
    {
        isDragging = true;
        hasDragged = true;
        // Stored before the offset is reset, because that reset may already call positionChanged,
        // which subtracts from this value: a start at y 200 and an offset of 30 show y 170.
        dragStartViewPosition = viewport.getViewPosition();
        offset.setPosition (0.0);
        offset.beginDrag();
    }

    if (isDragging)
        offset.drag ((double) delta.y);
}

void ViewportDragScroller::mouseUp (const juce::MouseEvent& event)
{
    if (! isFollowedSource (event))
        return;

    if (isDragging)
    {
        offset.endDrag();
        isDragging = false;
    }

    stopFollowingMouse();
}

void ViewportDragScroller::positionChanged (Offset&, double newPosition)
{
    viewport.setViewPosition (dragStartViewPosition.x, dragStartViewPosition.y - (int) newPosition);
}

bool ViewportDragScroller::isFollowedSource (const juce::MouseEvent& event) const
{
    return event.source.getIndex() == (int) sourceIndex;
}

void ViewportDragScroller::stopFollowingMouse()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

} // namespace qfl
