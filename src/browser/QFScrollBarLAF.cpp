/*
 * Draws the bar from the component's own width and height, ignoring the passed area, so only the
 * thumb's start and size come from the caller.
 */
#include "browser/QFScrollBarLAF.h"

void QFScrollBarLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int, int, int, int, bool,
                                    int thumbStartPosition, int thumbSize, bool, bool)
{
    // On a 12 pixel wide component, 75 percent gives a 9 pixel bar, and 50 percent of that gives a
    // corner radius of 4.5.
    const auto barWidth = juce::jmax (0, (int) ((float) scrollBar.getWidth() * barWidthPercent / 100.0f));
    const auto barX = (int) ((float) scrollBar.getWidth() * barOffsetPercent / 100.0f);
    const auto corner = (float) barWidth * cornerPercent / 100.0f;

    g.setColour (trackColour);
    g.fillRoundedRectangle ((float) barX, 0.0f, (float) barWidth, (float) scrollBar.getHeight(), corner);
    g.setColour (thumbColour);
    g.fillRoundedRectangle ((float) barX, (float) thumbStartPosition, (float) barWidth,
                            (float) juce::jmax (0, thumbSize), corner);
}
