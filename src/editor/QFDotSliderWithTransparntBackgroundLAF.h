#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider drawn as one white dot at the value on a transparent background (the master volume
    of the main panel and the master page). */
class QFDotSliderWithTransparntBackgroundLAF : public juce::LookAndFeel_V4
{
public:
    static constexpr float diameterPercent = 7.0f;
    static constexpr float centreYPercent = 50.0f - 8.28f;

    /** The dot in a slider of the given size for the framework's position of the value. */
    static juce::Rectangle<float> getDotArea (float width, float height, float sliderPos);

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
};
