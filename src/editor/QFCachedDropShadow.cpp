/*
 * Draws a path's shadow by blurring a single-channel mask of the path once and then filling the
 * shadow colour through it. drawForPath compares the path and its shadow area with those of the
 * last rendering and calls render only when one differs. The mask, its area and its path are set
 * together in render, and the comparison relies on them belonging to each other.
 */
#include "editor/QFCachedDropShadow.h"

#include "core/qfl/StackBlur.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** Non-finite values must match exactly (bit for bit, so a NaN equals the same NaN); finite ones
    within the smallest normal float or one unit of float precision of the larger magnitude. */
bool approximatelyEqual (float x, float y)
{
    // Without this branch 1 and infinity would pass as equal, because their difference and the
    // tolerance below would both be infinite.
    if (! std::isfinite (x) || ! std::isfinite (y))
        return std::memcmp (&x, &y, sizeof (float)) == 0;

    const float difference = std::abs (x - y);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::max (std::abs (x), std::abs (y)) * std::numeric_limits<float>::epsilon();
}

bool hasDrawingElement (const juce::Path& path)
{
    // A path that only moves the pen counts as empty here.
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType != juce::Path::Iterator::startNewSubPath)
            return true;
    return false;
}

/** How many coordinate pairs an element uses. */
int pointsOf (juce::Path::Iterator::PathElementType type)
{
    switch (type)
    {
        case juce::Path::Iterator::startNewSubPath:
        case juce::Path::Iterator::lineTo:
            return 1;
        case juce::Path::Iterator::quadraticTo:
            return 2;
        case juce::Path::Iterator::cubicTo:
            return 3;
        case juce::Path::Iterator::closePath:
            break;
    }
    return 0;
}

bool elementsEqual (const juce::Path::Iterator& a, const juce::Path::Iterator& b)
{
    if (a.elementType != b.elementType)
        return false;

    const float pointsA[] { a.x1, a.y1, a.x2, a.y2, a.x3, a.y3 };
    const float pointsB[] { b.x1, b.y1, b.x2, b.y2, b.x3, b.y3 };
    // Compares just the coordinates the element type uses, since the iterator leaves the others
    // unset for it.
    for (int i = 0; i < 2 * pointsOf (a.elementType); ++i)
        if (! approximatelyEqual (pointsA[i], pointsB[i]))
            return false;
    return true;
}
} // namespace

bool QFCachedDropShadow::pathsAreEqual (const juce::Path& a, const juce::Path& b)
{
    if (a.isUsingNonZeroWinding() != b.isUsingNonZeroWinding())
        return false;

    if (! hasDrawingElement (a))
        return ! hasDrawingElement (b);

    juce::Path::Iterator itA (a), itB (b);
    for (;;)
    {
        // Both iterators advance before the check, so a path that is merely the beginning of the
        // other is found to differ.
        const bool moreA = itA.next();
        const bool moreB = itB.next();
        if (moreA != moreB)
            return false;
        if (! moreA)
            return true;
        if (! elementsEqual (itA, itB))
            return false;
    }
}

juce::Rectangle<int> QFCachedDropShadow::getShadowArea (const juce::Path& path) const
{
    // With radius 10, bounds of 100 x 20 grow by 11 on each side to 122 x 42.
    const int grow = shadow.radius + 1;
    auto area = path.getBounds().getSmallestIntegerContainer() + shadow.offset;
    return { area.getX() - grow, area.getY() - grow, std::max (0, area.getWidth() + 2 * grow),
             std::max (0, area.getHeight() + 2 * grow) };
}

void QFCachedDropShadow::drawForPath (juce::Graphics& g, const juce::Path& path)
{
    const auto area = getShadowArea (path);
    if (area.getWidth() < 3 || area.getHeight() < 3)
        return;

    // A new radius or offset changes the area and so renders again. The colour isn't part of the
    // mask and may change without a new rendering.
    if (! cachedImage.isValid() || lastArea != area || ! pathsAreEqual (path, lastPath))
        render (path, area);

    if (g.isClipEmpty())
        return;

    // The mask becomes part of the clip, so its blurred alpha shapes the plain fill; the saved
    // state removes that clip again on return.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (cachedImage, juce::AffineTransform::translation ((float) area.getX(), (float) area.getY()));
    g.setColour (shadow.colour);
    g.fillAll();
}

void QFCachedDropShadow::render (const juce::Path& path, juce::Rectangle<int> area)
{
    // The mask starts cleared, and the inner block ends the drawing context before the blur works
    // on the pixels.
    cachedImage = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics mask (cachedImage);
        mask.setColour (juce::Colours::white);
        // Moves the path into mask coordinates: with path x 10, offset 2 and radius 4 the area
        // starts at 7, so a shift of -5 puts the path at 5, the width of the margin.
        mask.fillPath (path, juce::AffineTransform::translation ((float) (shadow.offset.x - area.getX()),
                                                                 (float) (shadow.offset.y - area.getY())));
    }
    qfl::applyStackBlur (cachedImage, shadow.radius);
    lastArea = area;
    lastPath = path;
}
