#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qfl
{

/** Scrolls a vertical list by dragging anywhere on its content, gliding on with momentum after the
    release, while a press that barely moves still acts as a click on the item under it.

    The items inside the viewport call beginDrag from their mouse-down handler and skip their click
    action in mouse-up when hasDragged is set. Message thread only.
*/
class ViewportDragScroller
    : private juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener,
      public juce::MouseListener
{
public:
    /** Movement in pixels a press must exceed before it scrolls. */
    static constexpr float dragThreshold = 8.0f;
    /** Speed in pixels per second below which the glide stops. */
    static constexpr double minimumGlideVelocity = 60.0;

    /** The viewport must outlive the scroller; its own drag-to-scroll is switched off. */
    explicit ViewportDragScroller (juce::Viewport& viewport);
    ~ViewportDragScroller() override;

    /** A press on an item may become a scroll drag: stops any glide and follows the mouse. */
    void beginDrag();

    /** Ends a scroll drag early, for an item that starts a drag-and-drop of its own. */
    void endDrag();

    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Set once a press has passed the threshold, until the next beginDrag. */
    bool hasDragged = false;

private:
    using Offset = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    void positionChanged (Offset&, double newPosition) override;
    bool isFollowedSource (const juce::MouseEvent& event) const;
    void stopFollowingMouse();

    juce::Viewport& viewport;
    Offset offset;
    juce::Point<int> dragStartViewPosition;
    juce::uint8 sourceIndex = 0; // the main mouse
    bool isDragging = false;

    JUCE_DECLARE_NON_COPYABLE (ViewportDragScroller)
};

} // namespace qfl
