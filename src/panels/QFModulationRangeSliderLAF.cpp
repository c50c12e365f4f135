/*
 * Draws a range slider as a rounded track, a filled range between the two thumbs, and one dot for
 * each live value from an optional provider.
 */
#include "panels/QFModulationRangeSliderLAF.h"

void QFModulationRangeSliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float,
                                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                                   juce::Slider& slider)
{
    if (slider.isOpaque())
        g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    // With a height of 20 and an inset of 25 percent, the inset is 5 and the track 10 high.
    const auto inset = (float) height * trackInsetPercent / 100.0f;
    const auto trackHeight = juce::jmax (0.0f, (float) height - 2.0f * inset);
    const auto top = (float) y + inset;
    const auto corner = trackHeight / 2.0f;
    g.setColour (trackColour);
    g.fillRoundedRectangle ((float) x, top, (float) width, trackHeight, corner);

    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    g.setColour (thumb);
    g.fillRoundedRectangle (juce::jmin (minSliderPos, maxSliderPos), top,
                            juce::jmax (0.0f, maxSliderPos - minSliderPos), trackHeight, corner);

    // Without a provider only the track and range are drawn.
    if (! valuesProvider)
        return;
    const auto dotY = top + (float) ((int) inset / 2);
    // Travel is shortened by one dot width, so a value of 1 ends flush with the right edge. At
    // width 200 and track height 10, 0.5 lands at x + 95.
    for (const auto v : valuesProvider())
        g.fillEllipse ((float) x + v * ((float) width - trackHeight), dotY, trackHeight, trackHeight);
}
