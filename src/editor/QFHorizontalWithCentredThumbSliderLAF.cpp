/*
 * Adapts the labelled slider look to values with a middle. drawLinearSlider paints in layers:
 * texts and dots first, then, clipped to the capsule, the track, a centre fill or modulation bar,
 * and the thumb on top. The overridden getTrackArea and formatValueText supply the geometry and
 * the text, while getThumbX keeps the thumb inside the track at both ends of the range.
 */
#include "editor/QFHorizontalWithCentredThumbSliderLAF.h"

#include "editor/QFSliderProperties.h"
#include "editor/QFValueText.h"

juce::Rectangle<float> QFHorizontalWithCentredThumbSliderLAF::getTrackArea (float width, float height) const
{
    const auto x = width * sideInsetPercent / 100.0f;
    const auto y = height * trackInsetPercent / 100.0f;
    return { x, y, juce::jmax (0.0f, width - 2.0f * x), juce::jmax (0.0f, height - 2.0f * y) };
}

juce::String QFHorizontalWithCentredThumbSliderLAF::formatValueText (juce::Slider& slider)
{
    const auto value = slider.getValue();
    // The pan branch does not call readUnitType, so rememberedUnitType keeps its earlier value.
    valueText =
        formatAsPan ? formatPanText (value) : formatCentredValueText (readUnitType (slider), value, slider.getRange());
    return valueText;
}

float QFHorizontalWithCentredThumbSliderLAF::getThumbX (const juce::Slider& slider, juce::Rectangle<float> track,
                                                        float sliderPos) const
{
    // Flush with the track's ends at the ends of the range, centred on the value in between.
    const auto thumbWidth = (float) slider.getWidth() * thumbWidthPercent / 100.0f;
    // In a slider 200 wide with the default percentages, the thumb is 10 wide and the track runs
    // from 5 to 195. The minimum puts the thumb's left edge at 5, the maximum at 185, and a value
    // drawn at 100 puts it at 95.
    if (slider.getValue() == slider.getMinimum())
        return track.getX();
    if (slider.getValue() == slider.getMaximum())
        return track.getRight() - thumbWidth;
    return sliderPos - thumbWidth / 2.0f;
}

void QFHorizontalWithCentredThumbSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                              float, float, juce::Slider::SliderStyle,
                                                              juce::Slider& slider)
{
    fillOpaqueBackground (g, slider);
    const auto track = getTrackArea ((float) slider.getWidth(), (float) slider.getHeight());
    const auto corner = track.getHeight() / 2.0f;
    // With the texts off, formatValueText is not called and valueText stays as it was.
    if (drawTexts)
        drawTitleAndValue (g, slider, track, formatValueText (slider));
    drawModulation (slider, track, g);

    const auto* amount = slider.getProperties().getVarPointer (QFSliderProperties::modulationAmount);
    clipToTrack (g, track);
    g.setColour (trackColour);
    g.fillRoundedRectangle (track, corner);

    g.setColour (juce::Colour (centreFillColour));
    // The centre fill takes precedence: a modulation amount is drawn only when fillFromCentre is
    // off.
    if (fillFromCentre)
    {
        drawCentreFill (g, track, sliderPos);
    }
    else if (amount != nullptr)
    {
        // The sign of the amount does not matter. An amount of -0.5 on a track 190 wide gives a
        // half width of 47.5, so the bar is 95 wide around the value; the clip cuts off what
        // passes the track's ends.
        const auto halfWidth = std::abs ((float) (double) *amount) * track.getWidth() / 2.0f;
        g.fillRoundedRectangle ({ sliderPos - halfWidth, track.getY(), 2.0f * halfWidth, track.getHeight() }, corner);
    }

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle ({ getThumbX (slider, track, sliderPos), track.getY(),
                              (float) slider.getWidth() * thumbWidthPercent / 100.0f, track.getHeight() },
                            corner);
}

void QFHorizontalWithCentredThumbSliderLAF::drawCentreFill (juce::Graphics& g, juce::Rectangle<float> track,
                                                            float sliderPos) const
{
    const auto centre = track.getX() + track.getWidth() / 2.0f;
    // At the exact centre there is no width to fill.
    if (sliderPos == centre)
        return;
    const auto left = juce::jmin (centre, sliderPos);
    const auto right = juce::jmax (centre, sliderPos);
    g.fillRoundedRectangle ({ left, track.getY(), right - left, track.getHeight() }, track.getHeight() / 2.0f);
}
