#pragma once

#include "editor/QFHorizontalSliderLAF.h"

/** The bars of the modulation step editor: a thin centre line and a bar from it to the value,
    above the line for values over half the range and below it otherwise. */
class QFModulationSequencerVerticalSliderLAF : public QFHorizontalSliderLAF
{
public:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
};
