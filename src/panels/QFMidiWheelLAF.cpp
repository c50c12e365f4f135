/*
 * Draws a wheel as a full-height track with a white capsule on top. The drawing step asks fillFor
 * for the span between thumb and anchor, then widens it by a cap at both ends. Pitch wheels anchor
 * at the middle, others at the bottom.
 */
#include "panels/QFMidiWheelLAF.h"
#include "editor/QFProportions.h"

namespace
{
constexpr float trackWidthPercent = 6.0f;
constexpr float pitchThumbOffsetPercent = 3.0f;
constexpr float modThumbOffsetPercent = 4.0f;
constexpr float modTopLimitPercent = 94.0f;
constexpr float pitchCapPercent = 7.0f;
constexpr float modCapPercent = 8.0f;

using QFProportions::percentOf;
} // namespace

QFMidiWheelLAF::Fill QFMidiWheelLAF::fillFor (bool pitchWheel, double value, float p, float h)
{
    const auto middle = percentOf (h, 50.0f);
    if (! pitchWheel)
    {
        // With h 200 and p 190, the offset gives 198, which is limited to 188, so a length of 12
        // remains at the bottom.
        const auto top =
            juce::jlimit (0.0f, percentOf (h, modTopLimitPercent), p + percentOf (h, modThumbOffsetPercent));
        return { top, h - top };
    }
    if (value > pitchCentre)
    {
        const auto top = p + percentOf (h, pitchThumbOffsetPercent);
        return { top, middle - top };
    }
    // At or below the centre the fill hangs from the middle: with h 200, p 150 gives top 100 and
    // length 50.
    return { juce::jmin (p, middle), p - middle };
}

void QFMidiWheelLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                       juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto w = (float) slider.getWidth();
    const auto h = (float) slider.getHeight();
    const auto x = percentOf (w, trackXPercent);
    const auto trackWidth = juce::jmax (0.0f, percentOf (w, trackWidthPercent));
    const auto corner = trackWidth / 2.0f;

    g.setColour (trackColour);
    g.fillRoundedRectangle (x, 0.0f, trackWidth, h, corner);

    const auto fill = fillFor (isPitchWheel, slider.getValue(), sliderPos, h);
    const auto cap = percentOf (h, isPitchWheel ? pitchCapPercent : modCapPercent);
    g.setColour (juce::Colours::white);
    // A zero or negative length still leaves two caps, so a centred pitch wheel of height 200
    // shows a capsule 28 high.
    g.fillRoundedRectangle (x, fill.top - cap, trackWidth,
                            juce::jmax (0.0f, 2.0f * cap + juce::jmax (0.0f, fill.length)), corner);
}
