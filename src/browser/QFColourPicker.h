#pragma once

#include "browser/QFColourSelectorComponent.h"
#include "editor/QFPlainButtonLAF.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The picker of a colour row, shown in a call-out: the framework's colour selector (preview,
    sliders, colour space) with "OK" and "CANCEL". It opens on the row's colour. Its buttons go to
    the library manager, which closes the picker through the row; once its row is gone they do
    nothing. */
class QFColourSelectorComponent::QFColourPicker : public juce::Component, public juce::ChangeBroadcaster
{
public:
    /** The colour selector's look: Montserrat text, dark fields and thin slider tracks. */
    class ZRColourSelectorLAF : public juce::LookAndFeel_V4
    {
    public:
        /** The value label of the selector's sliders: dark while its value is typed. */
        class StepperSliderTextBox : public juce::Label
        {
        public:
            juce::TextEditor* createEditorComponent() override;
            void paint (juce::Graphics& g) override;
        };

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
        void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
        juce::Font getLabelFont (juce::Label& label) override;
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
        juce::Label* createSliderTextBox (juce::Slider& slider) override;
    };

    explicit QFColourPicker (QFColourSelectorComponent* owner);
    ~QFColourPicker() override;

    void resized() override;

    juce::Component::SafePointer<QFColourSelectorComponent> owner;
    ZRColourSelectorLAF colourSelectorLAF;
    QFPlainButtonLAF buttonLAF;
    std::unique_ptr<juce::ColourSelector> colourSelector;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::TextButton> okButton;

private:
    void close (bool restore);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFColourPicker)
};
