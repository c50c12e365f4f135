#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A two-option switch: a dark pill with a highlight pill that slides under the selected option.
    The toggle state is the selection (off: the left label, on: the right one); a click toggles it.
    Message thread only. */
class QFSelectorTwo : public juce::Button, private juce::Timer
{
public:
    static constexpr int animationSteps = 10;
    static constexpr int slideTickMs = 10;

    explicit QFSelectorTwo (juce::StringArray labels);

    /** Sets the selection without notification and slides the highlight to it. */
    void setSelected (bool on);
    void setHighlightColour (juce::Colour colour);
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }
    /** The highlight's left edge now. */
    float getHighlightX() const noexcept { return currentX; }
    bool isSliding() const noexcept { return isTimerRunning(); }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    /** One tick of the slide. */
    void timerCallback() override;

private:
    float targetFor (bool on) const { return on ? (float) getWidth() * 0.5f : 0.0f; }
    void paintLabel (juce::Graphics& g, int index, juce::Rectangle<float> area) const;

    juce::StringArray labels;
    juce::Colour highlightColour;
    float currentX = 0.0f, targetX = 0.0f;
    int stepsLeft = 0;
    float stepSize = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSelectorTwo)
};
