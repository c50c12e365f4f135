#pragma once

#include "core/QFColours.h"
#include "panels/QFGlidingSwitch.h"

/** The animated on/off switch: a pill-shaped track with a round knob, and either a label with the
    present state's word or both state words with the present one highlighted. Clicking toggles
    it. The owners set the fields, the toggle state and the label (the button text), and start the
    timer whenever the state changes; each tick moves the knob one of animationSteps equal steps
    toward its resting place, ending exactly on it. Message thread only. */
class QFSwitchButton : public QFGlidingSwitch
{
public:
    static inline const juce::Colour trackColour = QFColours::buttonFill;
    static constexpr float trackHeightPercent = 55.0f;
    static constexpr float knobInsetPercent = 4.0f;
    static constexpr float textBoxWidthPercent = 50.0f;
    static constexpr int defaultAnimationSteps = 10;

    QFSwitchButton();

    /** Where the knob rests for the present state: the track's right end when on, its left end
        when off. */
    float getKnobRestX() const override;

    juce::String onText { "ON" };
    juce::String offText { "OFF" };
    juce::Colour knobOnColour { QFColours::text };
    juce::Colour knobOffColour { QFColours::text };
    juce::Colour onTextColour { QFColours::text };
    juce::Colour offTextColour { QFColours::textDimmed };
    float trackWidthPercent = 28.1f;
    float stateTextXPercent = 36.98f;
    float labelXPercent = 11.79f;
    float fontHeightPercent = 30.2f;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;

private:
    struct Track
    {
        float x, y, width, height;
    };

    Track getTrack() const;
    void paintTexts (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSwitchButton)
};
