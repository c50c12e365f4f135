#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A soft shadow under a path, drawn from a blurred mask that is kept between paints: a panel
    that repaints with the same outline at the same place costs one masked fill, and only a new
    path or area renders and blurs again.

    Unlike the framework's drop shadow the mask is not cut to the clip region, so it always covers
    the whole shadow and stays valid for partial repaints. Message thread only. */
class QFCachedDropShadow
{
public:
    QFCachedDropShadow() = default;
    explicit QFCachedDropShadow (const juce::DropShadow& shadowToUse) : shadow (shadowToUse) {}

    /** Draws the shadow of path; the owner then draws its own shape over it. */
    void drawForPath (juce::Graphics& g, const juce::Path& path);

    /** The pixels the shadow of path covers: its integer bounds, moved by the offset and grown by
        the radius + 1 on every side. */
    juce::Rectangle<int> getShadowArea (const juce::Path& path) const;

    /** Same winding rule and the same elements with coordinates equal within float precision. */
    static bool pathsAreEqual (const juce::Path& a, const juce::Path& b);

    /** The blurred single-channel mask of the last rendering; invalid before the first. */
    const juce::Image& getCachedImage() const noexcept { return cachedImage; }
    juce::Rectangle<int> getCachedArea() const noexcept { return lastArea; }

    /** Colour (with its alpha), radius and offset; set by the owner. */
    juce::DropShadow shadow;

private:
    void render (const juce::Path& path, juce::Rectangle<int> area);

    juce::Path lastPath;
    juce::Rectangle<int> lastArea;
    juce::Image cachedImage;
};
