#pragma once

#include "core/QFColours.h"
#include "editor/QFStepperSliderLAF.h"

/** A titled value box: a dimmed title on the left of a rounded dark box and, on its right half, a
    value dragged vertically or typed (settings panel, sound editor). A title too long for the room
    left of the widest value the slider can show goes one word a line and, where still needed, to
    a smaller font. Owners reach the slider (range, value, callbacks) and the title label directly. */
class QFBoxSliderWithTitle : public juce::Component
{
public:
    /** The value: whole numbers while dragged; a right-button press goes to the parent instead
        (for its context menu) and never changes the value. */
    class QFBoxSlider : public juce::Slider
    {
    public:
        double snapValue (double attemptedValue, DragMode dragMode) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
    };

    explicit QFBoxSliderWithTitle (const juce::String& title);
    ~QFBoxSliderWithTitle() override;

    /** The looks every titled value box gives its title and its value slider (the loop-position
        box of the sound editor shares them). */
    static void setUpTitle (juce::Label& label, const juce::String& text);
    static void setUpValueSlider (juce::Slider& valueSlider, QFStepperSliderLAF& look, float fontHeightPercent);

    juce::Colour backgroundColour { QFColours::buttonFill };
    juce::Colour boxColour { QFColours::darkBackground };
    float cornerPercent = 18.598f;
    float titleFontPercent = 40.0f;

    QFStepperSliderLAF lookAndFeel;
    juce::Label titleLabel;
    QFBoxSlider slider;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** The room the title's text may take, in the label's coordinates. */
    juce::Rectangle<float> titleRoom();
    void fitTitle();

    const juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFBoxSliderWithTitle)
};
