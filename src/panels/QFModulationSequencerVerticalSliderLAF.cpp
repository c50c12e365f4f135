/*
 * Paints a step bar by comparing the slider's value with half its maximum, then filling from
 * mid-height to sliderPos.
 */
#include "panels/QFModulationSequencerVerticalSliderLAF.h"

namespace
{
// A fraction of one percent: 0.34 at a height of 200 gives an inset of 0.68 pixels.
constexpr float sideInsetPercentOfHeight = 0.34f;
constexpr float centreLinePercentOfHeight = 0.3f;
} // namespace

void QFModulationSequencerVerticalSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int width, int height,
                                                               float sliderPos, float, float, juce::Slider::SliderStyle,
                                                               juce::Slider& slider)
{
    const auto w = (float) width, h = (float) height;
    const auto inset = sideInsetPercentOfHeight * h / 100.0f;
    const auto barWidth = juce::jmax (0.0f, w - 2.0f * inset);
    const auto line = centreLinePercentOfHeight * h / 100.0f;
    const auto middle = h / 2.0f;

    g.setColour (QFColours::text);
    g.fillRect (inset, (h - line) / 2.0f, barWidth, line);

    const auto half = juce::jmax (slider.getMinimum(), slider.getMaximum()) / 2.0;
    // With a range of 0 to 1, 0.75 fills upwards. A value exactly on half takes the other branch,
    // where the clamp prevents a negative height.
    if (slider.getValue() > half)
        g.fillRect (inset, sliderPos, barWidth, middle - sliderPos);
    else
        g.fillRect (inset, middle, barWidth, juce::jmax (0.0f, sliderPos - middle));
}
