#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the editor's value boxes: framework sliders whose value label fills them. It
    supplies the label (StepperSliderTextBox, editable by typing) and draws only optional extras
    behind it: a box, the shared "squareCircle" image, the unit text "Hz". Owners set the fields
    after construction; lengths are percentages of the slider's or the label's size. */
class QFStepperSliderLAF : public juce::LookAndFeel_V4
{
public:
    /** The slider's value label: the look's font and colours, and while the value is typed an
        editor a little taller than the label (so the typed text sits where the value was) over
        an optional rounded background. */
    class StepperSliderTextBox : public juce::Label
    {
    public:
        explicit StepperSliderTextBox (QFStepperSliderLAF& look);

        juce::TextEditor* createEditorComponent() override;
        void resized() override;
        void paint (juce::Graphics& g) override;

    private:
        QFStepperSliderLAF& look;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepperSliderTextBox)
    };

    QFStepperSliderLAF() = default;

    /** Component ID of the value label when not empty. */
    juce::String textBoxId;
    juce::Justification justification { juce::Justification::centred };
    juce::Colour editingBackgroundColour { juce::Colours::transparentBlack };
    float editorOffsetXPercent = 0.0f;
    bool drawEditingBackground = false;
    /** Value text height, percent of the label height. */
    float fontHeightPercent = 28.59f;
    bool drawBackground = false;
    juce::Colour backgroundColour { QFColours::buttonFill };
    juce::Colour editorTextColour { QFColours::text };
    bool showHzLabel = false;
    float hzFontPercent = 32.0f;
    float hzXPercent = 66.1f;
    float hzYPercent = 27.1f;
    bool drawSquareCircle = false;
    float editingInsetPercent = 10.0f;
    float editingCornerPercent = 10.0f;
    float squareCircleInsetPercent = 0.0f;
    float backgroundCornerPercent = 1.0f;

    juce::Font getLabelFont (juce::Label& label) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

private:
    void drawBox (juce::Graphics& g, float width, float height) const;
    void drawSquareCircleImage (juce::Graphics& g, float width, float height) const;
    void drawHz (juce::Graphics& g, float width, float height) const;
};
