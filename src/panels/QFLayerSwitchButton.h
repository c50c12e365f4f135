#pragma once

#include "core/QFColours.h"
#include "panels/QFGlidingSwitch.h"

/** The on/off switch of a layer: a rounded track with a knob that slides to the right when on,
    the layer number, the "ON" text and a layer icon. Its owners set the fields directly. The
    knob slides in equal steps on a timer that its owner starts after a change of state. */
class QFLayerSwitchButton : public QFGlidingSwitch
{
public:
    static constexpr float trackWidthPercent = 28.1f;
    static constexpr float trackHeightPercent = 47.2f;
    static constexpr float knobShrinkPercentOfHeight = 4.0f;
    static constexpr float numberBoxXPercent = 11.5f;
    static constexpr float iconXPercent = 2.27f;
    static constexpr float iconYPercent = 19.36f;
    static constexpr float iconSidePercent = 55.43f;
    static constexpr float textKerning = 0.1f;
    static constexpr int animationIntervalMs = 10;
    static constexpr int defaultAnimationSteps = 8;

    QFLayerSwitchButton();

    float getKnobRestX() const override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;

    juce::String onText { "ON" };
    juce::String offText { "OFF" };
    juce::Colour trackColour;
    juce::Colour knobOnColour { 0xffff6370 };
    juce::Colour knobOffColour { 0xff41434e };
    juce::Colour offTextColour { QFColours::buttonFill };
    juce::Colour onTextColour { QFColours::text };
    bool showIcon = true;
    float fontHeightPercent = 25.246f;
    float knobInsetPercent = 0.0f;
    float onTextXPercent = 53.5f;

    juce::Rectangle<float> trackBounds;
    juce::Rectangle<float> knobBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLayerSwitchButton)
};
