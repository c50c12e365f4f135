#pragma once

#include "editor/QFStepperSliderLAF.h"

/** A titled pair of values (lowest and highest) in one rounded dark box, with a dash between
    them. The owner reaches the two sliders for ranges, values and callbacks. */
class QFRangeSlidersBox : public juce::Component
{
public:
    explicit QFRangeSlidersBox (const juce::String& title);
    ~QFRangeSlidersBox() override;

    QFStepperSliderLAF lookAndFeel;
    juce::Slider lowerSlider;
    juce::Slider upperSlider;
    juce::Label titleLabel;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFRangeSlidersBox)
};
