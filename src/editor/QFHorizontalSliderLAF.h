#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the panels' labelled sliders: the slider's title at the top left, its value text
    at the top right, a thin capsule track filled up to the value, and a white dot for each
    modulated position. It reads the slider's component properties (QFSliderProperties) and may
    serve several sliders. Lengths are percentages of the slider's height unless said otherwise. */
class QFHorizontalSliderLAF : public juce::LookAndFeel_V4
{
public:
    /** The value fill never ends closer to the slider's left edge than this many track heights. */
    static constexpr float minimumFillTrackHeights = 2.5f;

    float trackInsetPercent = 47.3f;
    float labelFontPercent = 18.8f;
    float textTopPercent = 16.14f;
    juce::Colour textColour { QFColours::text };
    juce::Colour trackColour;
    float modulationDotYPercent = 12.7f;
    /** Percent of the track's width. */
    float modulationDotXPercent = 0.0f;

    /** The unit type read last from a slider that has one, and the text formatted last. */
    int rememberedUnitType = 0;
    juce::String valueText;

    QFHorizontalSliderLAF();

    /** The track in a slider of the given size. */
    virtual juce::Rectangle<float> getTrackArea (float width, float height) const;
    /** Formats the slider's value as it is drawn (and keeps it in valueText). */
    virtual juce::String formatValueText (juce::Slider& slider);

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    /** The modulation dots over the track; not clipped to it. */
    void drawModulation (juce::Slider& slider, juce::Rectangle<float> track, juce::Graphics& g) const;

protected:
    /** Reads the unit type, remembering a present one; percent when the slider has none. */
    int readUnitType (const juce::Slider& slider);
    void fillOpaqueBackground (juce::Graphics& g, juce::Slider& slider) const;
    void drawTitleAndValue (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> track,
                            const juce::String& text) const;
    static void clipToTrack (juce::Graphics& g, juce::Rectangle<float> track);
};
