#pragma once

#include "editor/QFCachedDropShadow.h"

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

class QFManager;

/** The frame of the editor window: the current pack's cover (or a plain dark fill) around the
    editor's content areas, with a soft shadow along the edge of each. The layers area is always a
    hole in the frame; the page area only while a page or the library browser is open. While a pack
    file is dragged over the window, a wash and an edge in the accent colour light the whole window.

    It covers the whole editor above the pages, lets every click through and draws through a
    cached image of itself, so it renders again only when it is itself repainted. */
class QFExterior : public juce::Component
{
public:
    static inline const juce::Colour fillColour = QFColours::buttonFill;
    static constexpr juce::uint32 shadowColour = 0x80000000;
    static constexpr int shadowRadius = 5;
    /** Corners of the holes, percent of the frame's width. */
    static constexpr float cornerPercent = 0.5f;
    /** How far the page shadow reaches into the page area before it is cut off, percent of the width. */
    static constexpr int pageShadowDepthPercent = 2;
    /** The file-drop highlight: its wash over the whole window and its edge, percent of the width. */
    static constexpr juce::uint8 dropWashAlpha = 0x26;
    static constexpr float dropEdgePercent = 0.5f;

    explicit QFExterior (QFManager& manager);

    /** Stores both areas (in the frame's coordinates) and repaints. */
    void setAreas (juce::Rectangle<int> pageArea, juce::Rectangle<int> layersArea);

    juce::Rectangle<int> getPageArea() const noexcept { return pageArea; }
    juce::Rectangle<int> getLayersArea() const noexcept { return layersArea; }
    /** True while a page or the browser is open, so that the page area is cut out. */
    bool isPageAreaOpen() const;
    /** The frame's outline with its holes, filled with the even-odd rule. */
    juce::Path getFramePath() const;

    /** Switches the file-drop highlight and repaints. */
    void setFileDropHighlight (bool on);

    void paint (juce::Graphics& g) override;

private:
    juce::Path roundedArea (juce::Rectangle<int> area) const;
    void paintCover (juce::Graphics& g, const juce::Path& frame);
    void paintShadows (juce::Graphics& g, bool pageOpen);
    void paintFileDropHighlight (juce::Graphics& g) const;

    QFManager& manager;
    juce::Image coverImage;
    juce::Rectangle<int> pageArea;
    juce::Rectangle<int> layersArea;
    bool fileDropHighlighted = false;
    QFCachedDropShadow layersShadow { juce::DropShadow (juce::Colour (shadowColour), shadowRadius, {}) };
    QFCachedDropShadow pageShadow { juce::DropShadow (juce::Colour (shadowColour), shadowRadius, {}) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFExterior)
};
