/*
 * Paints a slider as one filled box, ignoring the value's position, with a corner radius of a
 * fifth of the height.
 */
#include "browser/QFSliderBoxLAF.h"

void QFSliderBoxLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                       juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto height = (float) slider.getHeight();
    g.setColour (boxColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) slider.getWidth(), height, 0.2f * height);
}
