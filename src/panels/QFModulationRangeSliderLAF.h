#pragma once

#include "editor/QFHorizontalSliderLAF.h"

#include <functional>
#include <vector>

/** The range slider of a routing row: a pill track, the chosen range filled over it and a dot
    under it for each value the routing delivers now. */
class QFModulationRangeSliderLAF : public QFHorizontalSliderLAF
{
public:
    std::function<std::vector<float>()> valuesProvider;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
};
