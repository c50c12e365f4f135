/*
 * Checks a drop shadow that keeps its rendered mask between draws: which area it covers, how it
 * fades, when it renders again and when it regards two paths as equal. Drawing goes through
 * drawInto, after which the cached image and area can be read from the shadow. Whether the mask
 * was reused is seen from the address of its pixels. The path comparison is a static function and
 * is tested on its own with a table of pairs.
 */
#include "editor/QFCachedDropShadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::Path rectangle (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

juce::Path point (float x, float y)
{
    // A line of no length: bounds of a single point, but something to fill.
    juce::Path p;
    // The line back to the same place matters: a path of moves alone counts as empty in JUCE.
    p.startNewSubPath (x, y);
    p.lineTo (x, y);
    return p;
}

/** Draws the shadow into a canvas and returns the canvas. */
juce::Image drawInto (QFCachedDropShadow& shadow, const juce::Path& path, int size = 100)
{
    juce::Image canvas (juce::Image::ARGB, size, size, true);
    juce::Graphics g (canvas);
    shadow.drawForPath (g, path);
    return canvas;
}

// The address serves only as an identity and is never read through, since the image behind it may
// be gone after the next draw. The same address means that the mask was reused.
const void* maskPixels (const QFCachedDropShadow& shadow)
{
    const juce::Image::BitmapData data (shadow.getCachedImage(), juce::Image::BitmapData::readOnly);
    return data.data;
}
} // namespace

TEST (CachedDropShadow, AreaIsThePathBoundsMovedAndGrownByTheRadius)
{
    const struct
    {
        juce::Path path;
        int radius;
        juce::Point<int> offset;
        // The path's bounds are widened to whole pixels, moved by the offset and grown by the
        // radius plus 1 on each side. For the first row that is 10 - 16 = -6, 20 - 16 = 4, 30 + 32
        // = 62 and 40 + 32 = 72. In the second, 10.5..40.5 widens to 10..41, hence 63.
        juce::Rectangle<int> area;
    } cases[] {
        { rectangle (10, 20, 30, 40), 15, { 0, 0 }, { -6, 4, 62, 72 } },
        { rectangle (10.5f, 20.2f, 30, 40), 15, { 0, 0 }, { -6, 4, 63, 73 } },
        { rectangle (10, 20, 30, 40), 4, { 3, -2 }, { 8, 13, 40, 50 } },
        { point (5, 5), 0, { 0, 0 }, { 4, 4, 2, 2 } },
        { point (5, 5), 1, { 0, 0 }, { 3, 3, 4, 4 } },
    };
    for (const auto& c : cases)
    {
        QFCachedDropShadow shadow (juce::DropShadow (juce::Colours::black, c.radius, c.offset));
        EXPECT_EQ (shadow.getShadowArea (c.path), c.area) << c.area.toString();
    }
}

TEST (CachedDropShadow, AreasNarrowerThanThreePixelsDrawNothing)
{
    // Radius 0 around a point gives an area of 2 x 2, too small, so no mask is made. Radius 1
    // gives 4 x 4, which is enough.
    QFCachedDropShadow none (juce::DropShadow (juce::Colours::black, 0, {}));
    drawInto (none, point (5, 5));
    EXPECT_FALSE (none.getCachedImage().isValid());

    QFCachedDropShadow small (juce::DropShadow (juce::Colours::black, 1, {}));
    const auto canvas = drawInto (small, point (5, 5));
    ASSERT_TRUE (small.getCachedImage().isValid());
    EXPECT_EQ (small.getCachedArea(), juce::Rectangle<int> (3, 3, 4, 4));
}

TEST (CachedDropShadow, ShadowFallsOffAroundThePathInItsColour)
{
    QFCachedDropShadow shadow (juce::DropShadow (juce::Colour (0x40000000), 10, { 0, 0 }));
    // The shape covers 30..70 and the blur reaches 10 px beyond it. Only the shadow is drawn, not
    // the shape, so every alpha read below is the shadow's.
    const auto canvas = drawInto (shadow, rectangle (30, 30, 40, 40));

    const auto alphaAt = [&] (int x, int y) { return canvas.getPixelAt (x, y).getAlpha(); };
    EXPECT_EQ (alphaAt (50, 50), 0x40);             // under the shape: the full shadow colour
    EXPECT_GT (alphaAt (25, 50), 0);                // beside it: fading
    EXPECT_LT (alphaAt (25, 50), alphaAt (29, 50)); // fainter further out
    EXPECT_EQ (alphaAt (5, 50), 0);                 // beyond the radius: nothing
    // Pixels 25 and 74 mirror each other about the centre at 50, as pixel 25 covers 25..26 and
    // pixel 74 covers 74..75.
    EXPECT_EQ (alphaAt (25, 50), alphaAt (74, 50)); // the same on both sides
    EXPECT_EQ (canvas.getPixelAt (29, 50).getRed(), 0);
}

TEST (CachedDropShadow, MaskIsRenderedAgainOnlyForANewPathOrPlace)
{
    QFCachedDropShadow shadow (juce::DropShadow (juce::Colour (0x40000000), 15, {}));
    auto path = rectangle (20, 20, 40, 30);
    drawInto (shadow, path);
    const auto* first = maskPixels (shadow);

    // A separate path object with the same content: the cache has to compare contents, not
    // objects.
    drawInto (shadow, rectangle (20, 20, 40, 30)); // an equal path, built again
    EXPECT_EQ (maskPixels (shadow), first);

    drawInto (shadow, rectangle (21, 20, 40, 30)); // moved by one pixel
    const auto* moved = maskPixels (shadow);
    EXPECT_NE (moved, first);

    juce::Path sameBoundsOtherShape;
    // The ellipse has the bounds of the last rectangle, so the shadow area is unchanged. A cache
    // that compared only areas would wrongly keep the old mask.
    sameBoundsOtherShape.addEllipse (21, 20, 40, 30);
    drawInto (shadow, sameBoundsOtherShape);
    EXPECT_NE (maskPixels (shadow), moved);
}

TEST (CachedDropShadow, PathsCompareByWindingElementsAndNearlyEqualCoordinates)
{
    // NaN is unequal to itself, and infinity minus infinity is NaN, so neither a plain == nor a
    // difference is enough for the rows that use them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto line = [] (float x1, float y1, float x2, float y2)
    {
        juce::Path p;
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
        return p;
    };
    // Has coordinates but nothing to draw, and so must equal an empty path.
    const auto onlyMoves = []
    {
        juce::Path p;
        p.startNewSubPath (1, 2);
        p.startNewSubPath (3, 4);
        return p;
    };
    // The same outline as the plain rectangle. Only the fill rule differs, which can change what
    // gets filled.
    auto evenOdd = rectangle (0, 0, 10, 10);
    evenOdd.setUsingNonZeroWinding (false);
    juce::Path curve;
    curve.startNewSubPath (0, 0);
    curve.quadraticTo (5, 5, 10, 0);
    juce::Path otherCurve;
    otherCurve.startNewSubPath (0, 0);
    // Start and end match the first curve and only the control point differs, so comparing end
    // points alone would miss it.
    otherCurve.quadraticTo (5, 6, 10, 0);

    const struct
    {
        const char* name;
        juce::Path a, b;
        // Neighbouring floats near 1000 are about 0.00006 apart, so 1000.00006f is one step away
        // and counts as equal, while 1000.001f is about 16 steps away and does not. 1e-39f is
        // below the smallest normal float and counts as 0.
        bool equal;
    } cases[] {
        { "same rectangle", rectangle (0, 0, 10, 10), rectangle (0, 0, 10, 10), true },
        { "other winding", rectangle (0, 0, 10, 10), evenOdd, false },
        { "empty and moves only", juce::Path(), onlyMoves(), true },
        { "moves only and a line", onlyMoves(), line (0, 0, 1, 1), false },
        { "a line and empty", line (0, 0, 1, 1), juce::Path(), false },
        { "within float precision", line (1000, 0, 1, 1), line (1000.00006f, 0, 1, 1), true },
        { "beyond float precision", line (1000, 0, 1, 1), line (1000.001f, 0, 1, 1), false },
        { "tiny numbers", line (1e-39f, 0, 1, 1), line (0, 0, 1, 1), true },
        { "same infinity", line (inf, 0, 1, 1), line (inf, 0, 1, 1), true },
        { "infinity and a number", line (inf, 0, 1, 1), line (1e30f, 0, 1, 1), false },
        { "same NaN", line (nan, 0, 1, 1), line (nan, 0, 1, 1), true },
        { "curve control points", curve, otherCurve, false },
        { "one element more", line (0, 0, 1, 1),
          [&]
          {
              // The first two elements match the other path, so a comparison that stops at the end
              // of the shorter one would call them equal.
              auto p = line (0, 0, 1, 1);
              p.lineTo (2, 2);
              return p;
          }(),
          false },
        { "closed and open",
          [&]
          {
              auto p = line (0, 0, 1, 1);
              p.closeSubPath();
              return p;
          }(),
          line (0, 0, 1, 1), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (QFCachedDropShadow::pathsAreEqual (c.a, c.b), c.equal) << c.name;
        // Each pair is also compared the other way round, because a walk over the elements of one
        // path could miss extra ones in the other.
        EXPECT_EQ (QFCachedDropShadow::pathsAreEqual (c.b, c.a), c.equal) << c.name << " (swapped)";
    }
}
