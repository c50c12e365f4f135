#pragma once

#include "editor/QFDrawableButton.h"
#include "editor/QFStepperSliderLAF.h"

#include "core/QFColours.h"
#include <memory>

/** A compact value box: a title, the value, a left and a right arrow that step the value by one,
    and under them a bar slider that takes vertical drags and typed values. In note mode the value
    reads and is typed as a note name ("C3" is 60). Owners reach the slider directly (range, value,
    onValueChange) and set the public fields after construction. */
class QFBoxSliderWithArrows : public juce::Component
{
public:
    explicit QFBoxSliderWithArrows (bool showNoteNames);
    ~QFBoxSliderWithArrows() override;

    QFStepperSliderLAF lookAndFeel;
    std::unique_ptr<juce::Slider> slider;
    bool drawBackground = false;
    juce::Colour backgroundColour { QFColours::buttonFill };
    /** The slider's value label. While a title is shown outside note mode the box paints the
        value itself, and the label shows only a value being typed. */
    juce::Colour textColour { QFColours::text };
    float cornerPercent = 13.6f;
    float leftArrowXPercent = 0.0f;
    float rightArrowEndPercent = 100.0f;
    float fontHeightPercent = 27.0f;
    float sliderWidthPercent = 100.0f;
    float sliderTopPercent = 2.5f;
    float titleXPercent = 0.0f;
    juce::String title;
    const bool showNoteNames;
    std::unique_ptr<QFDrawableButton> rightButton;
    std::unique_ptr<QFDrawableButton> leftButton;
    int rangeStart = 1, rangeEnd = 32;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buildSlider();
    void updateValueLabelColour();
    std::unique_ptr<QFDrawableButton> makeArrow (const juce::String& imagePrefix);
    void step (int by);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFBoxSliderWithArrows)
};
