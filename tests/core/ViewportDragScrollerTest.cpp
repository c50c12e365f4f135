/*
 * Checks drag scrolling of a viewport: the threshold that separates a click from a scroll, the
 * view following the pointer, and the glide after a flick. Mouse events are built by hand and
 * passed straight to the scroller, always between beginDrag and a release or endDrag. Dragging
 * moves the view at once, but the glide needs the message loop, so those tests pump messages.
 */
#include "core/qfl/ViewportDragScroller.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
constexpr int startY = 600;

/** A tall list in a short viewport, scrolled to the middle, with a press at (50, 50). */
class ViewportDragScrollerTest : public ::testing::Test
{
protected:
    ViewportDragScrollerTest()
    {
        content.setSize (200, 3000);
        // False leaves ownership with the fixture. content is declared before viewport and so is
        // destroyed after it.
        viewport.setViewedComponent (&content, false);
        viewport.setSize (200, 300);
        viewport.setViewPosition (0, startY);
    }

    // Offsets count from the press, not from the previous event. A nonzero offset also marks the
    // event as dragged. The casts are needed because this method is const while MouseEvent takes
    // mutable components.
    juce::MouseEvent eventAt (juce::Point<float> offset) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 pressPosition + offset,
                 juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 const_cast<juce::Component*> (&content),
                 const_cast<juce::Component*> (&content),
                 now,
                 pressPosition,
                 now,
                 1,
                 offset != juce::Point<float>() };
    }

    void dragTo (float dx, float dy) { scroller.mouseDrag (eventAt ({ dx, dy })); }
    void release (float dx, float dy) { scroller.mouseUp (eventAt ({ dx, dy })); }
    int viewY() const { return viewport.getViewPositionY(); }

    const juce::Point<float> pressPosition { 50.0f, 50.0f };
    juce::Component content;
    juce::Viewport viewport;
    qfl::ViewportDragScroller scroller { viewport };
};
} // namespace

TEST_F (ViewportDragScrollerTest, TakesOverTheViewportsOwnDragScrolling)
{
    EXPECT_EQ (viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
}

TEST_F (ViewportDragScrollerTest, OnlyAPressMovedBeyondEightPixelsScrollsAndSuppressesTheClick)
{
    // The distance is measured in a straight line over both axes, and exactly 8 is not enough.
    struct Case
    {
        float dx, dy;
        bool scrolls;
    };
    const Case cases[] = {
        { 0.0f, 8.0f, false }, { 8.0f, 0.0f, false }, { 5.0f, 6.0f, false }, // 7.8 pixels
        { 6.0f, 6.0f, true },                                                // 8.5 pixels
        { 0.0f, -9.0f, true }, { 30.0f, 0.0f, true },                        // scrolls, but horizontally nothing moves
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        viewport.setViewPosition (0, startY);

        // Starts each case with hasDragged cleared, so a scroll in one case cannot leak into the
        // next.
        scroller.beginDrag();
        dragTo (c.dx, c.dy);
        release (c.dx, c.dy);

        EXPECT_EQ (scroller.hasDragged, c.scrolls);
        if (! c.scrolls)
        {
            EXPECT_EQ (viewY(), startY);
        }
    }
}

TEST_F (ViewportDragScrollerTest, ContentFollowsThePointerOnceTheThresholdIsPassed)
{
    scroller.beginDrag();

    dragTo (0.0f, 5.0f);
    EXPECT_EQ (viewY(), startY) << "the first pixels move nothing";

    // The view goes to 580, not 588: the threshold decides when scrolling starts but is not
    // subtracted from the offset.
    dragTo (0.0f, 20.0f);
    EXPECT_EQ (viewY(), startY - 20) << "then the view jumps to the full offset";

    dragTo (3.0f, 40.0f);
    EXPECT_EQ (viewY(), startY - 40);
    EXPECT_EQ (viewport.getViewPositionX(), 0);

    // Still counted from the press, so the view passes its starting point and goes from 560 to
    // 615.
    dragTo (0.0f, -15.0f);
    EXPECT_EQ (viewY(), startY + 15);

    scroller.endDrag();
    EXPECT_TRUE (scroller.hasDragged) << "ending the drag early keeps the press marked as a scroll";
}

TEST_F (ViewportDragScrollerTest, AFlickGlidesOnAfterReleaseUntilANewPressStopsIt)
{
    scroller.beginDrag();
    float dy = 0.0f;
    for (int step = 0; step < 6; ++step)
    {
        dy += 25.0f;
        dragTo (0.0f, dy);
        // Spaces the events out in time, so that the drag has a speed: 25 pixels about every 10
        // ms.
        juce::Thread::sleep (10);
    }
    release (0.0f, dy);

    const int atRelease = viewY();
    EXPECT_EQ (atRelease, startY - (int) dy);

    // Six steps of 25 put the view at 450 on release, so the glide alone has to carry it below
    // 430.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return viewY() < atRelease - 20; }, 2000))
        << "the view keeps moving the way it was flicked";

    scroller.beginDrag();
    // Read before any message is pumped, so a glide that survived the press would show as a
    // difference after the next 100 ms.
    const int atNewPress = viewY();
    testsupport::pumpMessagesFor (100);
    EXPECT_EQ (viewY(), atNewPress) << "a new press stops the glide at once";
    EXPECT_FALSE (scroller.hasDragged);
    release (0.0f, 0.0f);
}

TEST_F (ViewportDragScrollerTest, TheGlideComesToRest)
{
    scroller.beginDrag();
    dragTo (0.0f, 10.0f);
    juce::Thread::sleep (10);
    dragTo (0.0f, 30.0f);
    release (0.0f, 30.0f);

    int last = viewY();
    // At rest means that two readings 100 ms apart agree. Each check pumps messages itself, as the
    // glide would otherwise get no chance to move between them.
    const bool settled = testsupport::pumpMessagesUntil (
        [&]
        {
            testsupport::pumpMessagesFor (100);
            const bool still = viewY() == last;
            last = viewY();
            return still;
        },
        5000);
    EXPECT_TRUE (settled);
}
