/*
 * Draws a slider as a single white dot: drawLinearSlider passes the component's own size and the
 * value's position to getDotArea and fills the ellipse it returns.
 */
#include "editor/QFDotSliderWithTransparntBackgroundLAF.h"

namespace
{
/** The dot's centre stays this far from the slider's ends. */
constexpr float endMargin = 3.5f;
} // namespace

juce::Rectangle<float> QFDotSliderWithTransparntBackgroundLAF::getDotArea (float width, float height, float sliderPos)
{
    const auto diameter = height * diameterPercent / 100.0f;
    // Width 200 keeps the centre between 3.5 and 196.5; in a slider narrower than 7, the left
    // margin wins.
    const auto centreX = juce::jmax (endMargin, juce::jmin (sliderPos, width - endMargin));
    const auto centreY = height * centreYPercent / 100.0f;
    return { centreX - diameter / 2.0f, centreY - diameter / 2.0f, diameter, diameter };
}

void QFDotSliderWithTransparntBackgroundLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                               float, float, juce::Slider::SliderStyle,
                                                               juce::Slider& slider)
{
    g.setColour (juce::Colours::white);
    g.fillEllipse (getDotArea ((float) slider.getWidth(), (float) slider.getHeight(), sliderPos));
}
