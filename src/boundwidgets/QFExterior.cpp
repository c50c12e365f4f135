/*
 * Draws the window's frame through a clip made of the window's rectangle with rounded holes cut
 * out. The holes come from the stored areas, and whether the page hole is open is read from the
 * editor state during painting. A change of panel, browser or pack therefore shows only after a
 * repaint; the code here asks for one just for new areas and for the drop highlight.
 */
#include "boundwidgets/QFExterior.h"

#include "library/QFLibraryManager.h"
#include "processor/QFManager.h"
#include "session/QFEditorState.h"

QFExterior::QFExterior (QFManager& m) : manager (m)
{
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

void QFExterior::setAreas (juce::Rectangle<int> page, juce::Rectangle<int> layers)
{
    pageArea = page;
    layersArea = layers;
    repaint();
}

bool QFExterior::isPageAreaOpen() const
{
    const auto& state = manager.getEditorState();
    return state.getCurrentPanel() != QFEditorPanel::none || state.isBrowserVisible();
}

juce::Path QFExterior::roundedArea (juce::Rectangle<int> area) const
{
    const auto bounds = area.toFloat();
    // The corner is held to half the shorter side: a frame 1200 wide gives 6 pixels, but an area 8
    // high gets 4.
    const auto corner =
        juce::jmin ((float) getWidth() * cornerPercent / 100.0f, bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f);
    juce::Path path;
    path.addRoundedRectangle (bounds, corner);
    return path;
}

juce::Path QFExterior::getFramePath() const
{
    juce::Path frame;
    frame.addRectangle (getLocalBounds().toFloat());
    if (isPageAreaOpen())
        frame.addPath (roundedArea (pageArea));
    frame.addPath (roundedArea (layersArea));
    // With the even-odd rule a point inside one hole lies within two outlines and so outside the
    // frame. The holes must not overlap, as a point in both would count as frame again.
    frame.setUsingNonZeroWinding (false);
    return frame;
}

void QFExterior::setFileDropHighlight (bool on)
{
    if (fileDropHighlighted == on)
        return;
    fileDropHighlighted = on;
    repaint(); // the cached image must be made again
}

void QFExterior::paint (juce::Graphics& g)
{
    {
        // The clip ends with this scope, so that the highlight below can cover the holes as well.
        const juce::Graphics::ScopedSaveState frameClip (g);
        const auto frame = getFramePath();
        const bool pageOpen = isPageAreaOpen();
        g.reduceClipRegion (frame);
        paintCover (g, frame);
        paintShadows (g, pageOpen);
    }
    if (fileDropHighlighted)
        paintFileDropHighlight (g);
}

void QFExterior::paintFileDropHighlight (juce::Graphics& g) const
{
    // Over the holes too: the whole window is the drop target.
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (QFColours::accent.withAlpha (dropWashAlpha));
    g.fillRect (bounds);
    // Below 200 pixels of width the percentage would give less than one pixel, so the edge is kept
    // at 1.
    const auto edge = juce::jmax (1.0f, bounds.getWidth() * dropEdgePercent / 100.0f);
    g.setColour (QFColours::accent);
    g.drawRect (bounds, edge);
}

void QFExterior::paintCover (juce::Graphics& g, const juce::Path& frame)
{
    coverImage = manager.getLibraryManager().getCurrentPackCoverImage (getWidth(), getHeight());
    if (coverImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The image is drawn over the full bounds, scaled to cover them in proportion; the clip
        // set in paint keeps it out of the holes.
        g.drawImage (coverImage, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
        return;
    }

    g.setColour (juce::Colour (fillColour));
    g.fillPath (frame);
}

void QFExterior::paintShadows (juce::Graphics& g, bool pageOpen)
{
    if (pageOpen)
    {
        // The shadow reaches into the hole only this far; the clip keeps the hole itself clean.
        const int depth = pageShadowDepthPercent * getWidth() / 100;
        // The depth rounds down: a width of 1240 gives 2480 / 100 = 24. This exclusion also holds
        // for the layers' shadow below, until paint restores the clip.
        g.excludeClipRegion (pageArea.reduced (depth));
        pageShadow.drawForPath (g, roundedArea (pageArea));
    }

    layersShadow.drawForPath (g, roundedArea (layersArea));
}
