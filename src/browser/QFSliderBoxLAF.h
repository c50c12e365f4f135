#pragma once

#include "editor/QFStepperSliderLAF.h"

/** A value box whose whole area is one rounded box under the value text. */
class QFSliderBoxLAF : public QFStepperSliderLAF
{
public:
    juce::Colour boxColour { 0xff1c1d24 };

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
};
