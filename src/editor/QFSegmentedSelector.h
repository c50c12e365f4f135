#pragma once

#include "editor/QFHighlightSlide.h"
#include "editor/QFTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** A dark pill with a row of toggling text buttons of one radio group and a translucent
    highlight pill that slides under the selected button. The buttons fire on mouse down; what a
    press does is the owner's, and the owner names the selected button afterwards, which starts
    the slide. A resize, or the selector being hidden, puts the highlight on the selected button
    at once. Message thread only. */
class QFSegmentedSelector : public juce::Component, private juce::Timer
{
public:
    static constexpr int slideTickMs = 10;
    static constexpr float highlightAlpha = 76.0f / 255.0f;
    static constexpr float cornerPercent = 50.0f;
    static constexpr float highlightMarginPercent = 8.33f;

    ~QFSegmentedSelector() override;

    /** The on-text colour of every button and the colour of the highlight. */
    void setHighlightColour (juce::Colour colour);
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    QFTextButton& getButton (int index) const;
    /** The button the highlight goes to. */
    virtual int getSelectedIndex() const = 0;

    /** The highlight's centre now and the centre it is moving to, in pixels. */
    int getHighlightCentre() const noexcept { return slide.current; }
    int getHighlightTarget() const noexcept { return slide.target; }
    /** The centre of a button, as the highlight sits under it. */
    int getButtonCentre (int index) const;
    bool isSliding() const noexcept { return isTimerRunning(); }

    /** One tick of the slide, as the timer runs it: takes the selected button as the target (a new
        target starts a new slide from where the highlight is), moves one step and stops the timer
        when no step is left. */
    void stepSlide();

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    struct Look
    {
        int radioGroupId;
        float fontHeightPercent;
        bool rightButtonPresses;
        int animationSteps;
        juce::Colour highlightColour;
    };

    QFSegmentedSelector (const juce::StringArray& labels, const Look& look);

    /** Starts the slide towards the selected button. */
    void startSlide();
    void visibilityChanged() override;

private:
    void timerCallback() override { stepSlide(); }
    void jumpToSelected();

    std::vector<std::unique_ptr<QFTextButton>> buttons;
    juce::Colour highlightColour;
    QFHighlightSlide<int> slide;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSegmentedSelector)
};
