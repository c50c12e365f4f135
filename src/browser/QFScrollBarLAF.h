#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** A flat scroll bar: a rounded track with a rounded thumb over it, both a fraction of the bar's
    width, drawn the same in every mouse state. The bar is always drawn as a vertical one. */
class QFScrollBarLAF : public juce::LookAndFeel_V4
{
public:
    juce::Colour trackColour { QFColours::buttonFill };
    juce::Colour thumbColour { QFColours::text };
    /** Percentages of the scroll bar's width: the bar's width, its left offset, and the corner
        radius in percent of the bar's own width. */
    float barWidthPercent = 75.0f;
    float barOffsetPercent = 0.0f;
    float cornerPercent = 50.0f;

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
};
