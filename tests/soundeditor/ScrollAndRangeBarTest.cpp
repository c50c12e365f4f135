/*
 * Drives the range bar with made-up mouse events, without a window, and checks the range it ends
 * with, the listener calls it makes and the pixels it paints. The range is given in fractions of
 * the bar, so on 200 pixels x = 40 stands for 0.2. The bar can be grabbed only after it has been
 * painted, which is why a snapshot comes before the presses that are meant to work. Calls writes
 * each listener call down as text, and is taken off the bar again before either of them goes away.
 */
#include "soundeditor/QFScrollAndRangeBar.h"

#include "support/ComponentSnapshot.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
struct Calls : QFScrollAndRangeBar::Listener
{
    juce::StringArray log;
    void minChanged (QFScrollAndRangeBar*, float v) override { log.add ("min " + juce::String (v, 3)); }
    void maxChanged (QFScrollAndRangeBar*, float v) override { log.add ("max " + juce::String (v, 3)); }
    void rangeChanged (QFScrollAndRangeBar*, float a, float b) override
    {
        log.add ("range " + juce::String (a, 3) + " " + juce::String (b, 3));
    }
};

constexpr int barWidth = 200;
constexpr int barHeight = 20;

struct Gesture
{
    const char* name;
    float startMin, startMax;
    bool excludeEnds;
    float pressX, dragX;
    float expectedMin, expectedMax;
    const char* lastCall; // empty: no listener call
};

// Press, one move and release, at y = 10. The whole distance is covered in a single step, so a
// move that breaks a rule is refused outright and no nearer position is accepted on the way: from
// 40 to 150 the min end stays at 0.2.
void drag (QFScrollAndRangeBar& bar, float from, float to)
{
    bar.mouseDown (testsupport::makeMouseEvent (bar, { from, 10.0f }));
    bar.mouseDrag (testsupport::makeDragEvent (bar, { from, 10.0f }, { to, 10.0f }));
    bar.mouseUp (testsupport::makeMouseEvent (bar, { to, 10.0f }, {}));
}
} // namespace

TEST (ScrollAndRangeBar, GesturesMoveTheRangeWithinItsRules)
{
    // 20 pixels are 20 / 200 = 0.1, so a drag from 40 to 60 takes min from 0.2 to 0.3. A whole
    // range keeps its width until it meets an end. There 0.05..0.35 pushed by -0.1 becomes
    // 0..0.35: the min end is pinned and the max end stays where it was.
    const Gesture gestures[] = {
        { "min end dragged right", 0.2f, 0.8f, false, 40, 60, 0.3f, 0.8f, "min 0.300" },
        { "min end left of the bar is clamped to 0", 0.2f, 0.8f, false, 40, -50, 0.0f, 0.8f, "min 0.000" },
        { "min end past max - minimumRange is ignored", 0.2f, 0.8f, false, 40, 150, 0.2f, 0.8f, "" },
        { "max end right of the bar is clamped to 1", 0.2f, 0.8f, false, 160, 400, 0.2f, 1.0f, "max 1.000" },
        { "max end below min + minimumRange is ignored", 0.2f, 0.8f, false, 160, 50, 0.2f, 0.8f, "" },
        { "whole range moved", 0.2f, 0.5f, false, 70, 90, 0.3f, 0.6f, "range 0.300 0.600" },
        { "whole range pushed left pins min at the default", 0.05f, 0.35f, false, 40, 20, 0.0f, 0.35f,
          "range 0.000 0.350" },
        { "whole range pushed right pins max at the default", 0.6f, 0.9f, false, 150, 190, 0.6f, 1.0f,
          "range 0.600 1.000" },
        { "excludeEnds refuses a move onto an end", 0.05f, 0.35f, true, 40, 20, 0.05f, 0.35f, "" },
        { "a press outside every zone drags nothing", 0.4f, 0.5f, false, 190, 100, 0.4f, 0.5f, "" },
    };
    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.name);
        QFScrollAndRangeBar bar;
        bar.setSize (barWidth, barHeight);
        bar.excludeEnds = g.excludeEnds;
        bar.setRange (g.startMin, g.startMax, false);
        testsupport::snapshot (bar);
        Calls calls;
        bar.listeners.add (&calls);
        drag (bar, g.pressX, g.dragX);
        bar.listeners.remove (&calls);
        EXPECT_NEAR (bar.getMin(), g.expectedMin, 1.0e-5f);
        EXPECT_NEAR (bar.getMax(), g.expectedMax, 1.0e-5f);
        // The whole log is compared with one text, so a second call within the same gesture would
        // fail the case.
        if (juce::String (g.lastCall).isEmpty())
            EXPECT_TRUE (calls.log.isEmpty()) << calls.log.joinIntoString (", ");
        else
            EXPECT_EQ (calls.log.joinIntoString (", "), juce::String (g.lastCall));
    }
}

// Covers two reasons for an empty grab: the 20 pixel bar has not been painted yet, and the 10
// pixel bar has, but y = 10 lies just below its last row, 9.
TEST (ScrollAndRangeBar, NothingIsGrabbedBeforeThePaintOrOnABarTenPixelsTall)
{
    for (const auto height : { 20, 10 })
    {
        QFScrollAndRangeBar bar;
        bar.setSize (barWidth, height);
        bar.setRange (0.2f, 0.8f, false);
        if (height == 10)
            testsupport::snapshot (bar);
        Calls calls;
        bar.listeners.add (&calls);
        drag (bar, 40, 60);
        EXPECT_TRUE (calls.log.isEmpty()) << "height " << height;
        // Positive control: once painted, a bar taller than the test point grabs.
        if (height == 20)
        {
            testsupport::snapshot (bar);
            drag (bar, 40, 60);
            EXPECT_EQ (calls.log.size(), 1);
        }
        bar.listeners.remove (&calls);
    }
}

TEST (ScrollAndRangeBar, ExcludeEndsRefusesRangesAndResetsTouchingTheEnds)
{
    QFScrollAndRangeBar bar;
    bar.setSize (barWidth, barHeight);
    bar.excludeEnds = true;
    bar.defaultMin = 39.0f / 126.0f;
    bar.defaultMax = 86.0f / 126.0f;
    bar.setRange (0.3f, 0.6f, false);
    Calls calls;
    bar.listeners.add (&calls);
    // Both calls ask for a notification, so the empty log shows that they were refused and not
    // merely silent.
    bar.setRange (0.0f, 0.5f, true);
    bar.setRange (0.2f, 1.0f, true);
    EXPECT_TRUE (calls.log.isEmpty());
    EXPECT_FLOAT_EQ (bar.getMin(), 0.3f);

    // The defaults are about 0.31 and 0.68, both clear of the ends, so the reset passes the same
    // rule and is reported once.
    bar.mouseDoubleClick (testsupport::makeMouseEvent (bar, { 10.0f, 10.0f }, {}, 2));
    EXPECT_FLOAT_EQ (bar.getMin(), 39.0f / 126.0f);
    EXPECT_FLOAT_EQ (bar.getMax(), 86.0f / 126.0f);
    EXPECT_EQ (calls.log.size(), 1);

    bar.defaultMax = 1.0f;
    bar.mouseDoubleClick (testsupport::makeMouseEvent (bar, { 10.0f, 10.0f }, {}, 2));
    EXPECT_EQ (calls.log.size(), 1) << "a default touching an end is refused";
    bar.listeners.remove (&calls);
}

TEST (ScrollAndRangeBar, PaintsTheSelectedSpanOnTheTrack)
{
    QFScrollAndRangeBar bar;
    bar.setSize (400, 100); // band 45.3 % .. 54.7 % of the height
    bar.setRange (0.25f, 0.75f, false);
    const auto picture = testsupport::snapshot (bar);
    testsupport::writeGalleryImage (picture, "soundeditor", "scroll-and-range-bar");
    // The span runs from x = 100 to 300, so 110 and 200 lie inside it, and 90 and 310 on the bare
    // track to either side.
    EXPECT_EQ (picture.getPixelAt (200, 50), juce::Colour (0xff9396aa));
    EXPECT_EQ (picture.getPixelAt (110, 50), juce::Colour (0xff9396aa)) << "the span starts at min x";
    EXPECT_EQ (picture.getPixelAt (90, 50), juce::Colour (0xff26272f));
    EXPECT_EQ (picture.getPixelAt (310, 50), juce::Colour (0xff26272f));
    EXPECT_EQ (picture.getPixelAt (200, 30).getAlpha(), 0) << "nothing outside the band";
}
