#pragma once

#include "core/QFColours.h"
#include "editor/QFStepperSliderLAF.h"

#include <functional>

/** A loop point's value box: a percentage of the sample, or, while the sound's loop points are
    synced to its tempo, a bar and beat of a four-beat bar ("MAX" past the beat limit). Clicking
    the box outside its value toggles the sync; the title turns green while it is on. The owner
    reads and writes the value through the slider and sets the beat limit. */
class QFLoopPositionBoxSlider : public juce::TextButton
{
public:
    /** Asks the box for its text functions when they are set. */
    class QFBoxSlider : public juce::Slider
    {
    public:
        explicit QFBoxSlider (QFLoopPositionBoxSlider& owner);
        double getValueFromText (const juce::String& text) override;
        juce::String getTextFromValue (double value) override;

    private:
        QFLoopPositionBoxSlider& owner;
    };

    explicit QFLoopPositionBoxSlider (const juce::String& title);
    ~QFLoopPositionBoxSlider() override;

    /** Sets the toggle state without notification and installs the text functions of that mode. */
    void setSyncMode (bool sync);

    /** The text of a value in beat mode: bar.beat counted from 1, "MAX" past the limit. */
    static juce::String beatText (double value, int beatLimit);
    static juce::String percentText (double value);

    QFStepperSliderLAF lookAndFeel;
    juce::Label titleLabel;
    QFBoxSlider slider { *this };
    std::function<double (const juce::String&)> valueFromText;
    std::function<juce::String (double)> textFromValue;
    int beatLimit = 100;

    juce::Colour backgroundColour { QFColours::buttonFill };
    juce::Colour boxColour { QFColours::darkBackground };
    float cornerPercent = 18.598f;
    float textHeightPercent = 40.0f;

    static constexpr juce::uint32 syncedTitleColour = 0xff00ffae;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    void buttonStateChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLoopPositionBoxSlider)
};
