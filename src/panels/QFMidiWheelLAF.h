#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the on-screen pitch and modulation wheels: a thin capsule track with a white
    capsule from the centre to the thumb (pitch) or from the thumb to the bottom (modulation). */
class QFMidiWheelLAF : public juce::LookAndFeel_V4
{
public:
    static constexpr int pitchCentre = 8192;

    /** The white capsule as (top, length) before its end caps are added. */
    struct Fill
    {
        float top = 0.0f;
        float length = 0.0f;
    };

    /** The fill for a thumb at position p in a slider of height h showing the value. */
    static Fill fillFor (bool pitchWheel, double value, float p, float h);

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    bool isPitchWheel = false;
    float trackXPercent = 25.0f;
    juce::Colour trackColour { QFColours::buttonFill };
};
