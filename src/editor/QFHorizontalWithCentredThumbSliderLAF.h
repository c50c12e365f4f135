#pragma once

#include "editor/QFHorizontalSliderLAF.h"

/** The labelled slider look for bipolar values such as pan: a thumb on the track, and either a
    fill from the track's centre to the value or a bar showing the depth of a routed modulation.
    Side inset and thumb width are percentages of the slider's width. */
class QFHorizontalWithCentredThumbSliderLAF : public QFHorizontalSliderLAF
{
public:
    static constexpr juce::uint32 centreFillColour = 0xff26272f;

    /** Pan text ("L50" .. "C" .. "R50") instead of the unit text. */
    bool formatAsPan = true;
    bool drawTexts = true;
    bool fillFromCentre = false;
    float sideInsetPercent = 2.5f;
    float thumbWidthPercent = 5.0f;

    juce::Rectangle<float> getTrackArea (float width, float height) const override;
    juce::String formatValueText (juce::Slider& slider) override;
    /** Where the thumb's left edge lies for the framework's position of the value. */
    float getThumbX (const juce::Slider& slider, juce::Rectangle<float> track, float sliderPos) const;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

private:
    void drawCentreFill (juce::Graphics& g, juce::Rectangle<float> track, float sliderPos) const;
};
