#pragma once

#include "editor/QFHorizontalSliderLAF.h"

#include <vector>

/** A labelled horizontal value slider: a thin capsule filled up to the value, the name at the top
    left, the value in percent at the top right and a row of dots where modulation moves the
    parameter. An inner framework slider holds the value; this component draws everything, takes
    the mouse anywhere over itself and hands it to the slider at the nearest point of the bar.
    Right-button presses, drags and releases never reach the slider, so they never move it.

    The display properties live in the inner slider's component properties (QFSliderProperties),
    where the slider looks read them too. */
class QFSliderComponent : public juce::Component, public juce::Slider::Listener, public juce::LookAndFeel_V4
{
public:
    /** The look gives the layout percentages and colours; it is not owned and must outlive this. */
    QFSliderComponent (const juce::String& name, QFHorizontalSliderLAF* lookAndFeel);
    ~QFSliderComponent() override;

    void setCanDrawControl (bool shouldDraw);
    void setControlValue (float value);
    void setCanDrawModulation (bool shouldDraw);
    void setModulationValues (const std::vector<float>& values);

    /** controlValue while canDrawControl is true, else the slider's value. */
    float getControlValue() const;
    /** The value's proportion of the slider's range (skew applied) in whole percent. */
    int getValuePercent (double value);

    /** The bar in this component's coordinates. */
    juce::Rectangle<float> getBarArea() const;
    /** Where the bar's fill ends for the shown value. */
    float getFillEnd() const;
    juce::Rectangle<int> getValueTextArea() const;
    juce::Rectangle<int> getModulationMarksArea() const;

    void repaintValueText();
    void repaintModulationMarks();

    void sliderValueChanged (juce::Slider* changed) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& event, float scaleFactor) override;

    /** No thumb indent: the inner slider maps its whole width, so that the fill reaches the bar's
        ends at the ends of the range. */
    int getSliderThumbRadius (juce::Slider& slider) override;
    /** Draws nothing: the inner slider's own track and thumb would cover the bar drawn here. */
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    juce::String name;
    juce::Slider slider;
    QFHorizontalSliderLAF* lookAndFeel;

private:
    /** The event moved into the slider's rectangle and expressed in the slider's coordinates. */
    juce::MouseEvent toSlider (const juce::MouseEvent& event);
    void paintTexts (juce::Graphics& g, float shownValue);
    void paintModulationMarks (juce::Graphics& g) const;
    void paintBar (juce::Graphics& g) const;

    /** Set while an event is being handed to the slider: what the slider passes back up to its
        parent (a wheel move it does not use, any magnify) goes on to this component's parent
        instead of round again. */
    bool forwarding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSliderComponent)
};
