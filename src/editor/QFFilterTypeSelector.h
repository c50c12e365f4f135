#pragma once

#include "editor/QFHighlightSlide.h"
#include "editor/QFTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The filter's "LP" / "BP" / "HP" switch (types 0, 1, 2): three toggling buttons of one radio
    group over a dark pill, with a highlight that slides under the first button that is on. The
    owner sets the click handlers and toggle states and starts the slide; each paint moves the
    highlight one step. A resize, or the selector being hidden or left unpainted, puts the
    highlight on its button at once. Message thread only. */
class QFFilterTypeSelector : public juce::Component, private juce::Timer
{
public:
    static constexpr int numTypes = 3;
    static constexpr int radioGroupId = 100;
    static constexpr int slideSteps = 15;
    static constexpr int slideTickMs = 10;
    static constexpr float firstButtonsWidthShare = 0.333f;
    static constexpr float highlightInsetPercent = 8.45795f;
    static constexpr float layerHighlightOpacity = 0.3f;

    QFFilterTypeSelector();
    ~QFFilterTypeSelector() override;

    QFTextButton& getButton (int type) const { return *buttons[(size_t) type]; }
    /** The first button that is on, 0 when none is. */
    int getSelectedType() const;

    /** Starts the slide towards the selected type. */
    void startSlide();
    /** One tick of the timer: takes the selected type as the target (a new one starts a slide of
        slideSteps paints from where the highlight is), stops the timer when no step is left and
        asks for a paint. */
    void stepSlide();
    bool isSliding() const noexcept { return isTimerRunning(); }
    float getHighlightX() const noexcept { return slide.current; }
    float getHighlightTargetX() const noexcept { return slide.target; }

    /** The highlight's colour, and whether the highlight is opaque (the master panel) or faint. */
    juce::Colour highlightColour { QFColours::text };
    bool master = false;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void visibilityChanged() override;
    void jumpToSelected();
    float selectedX() const;

    std::array<std::unique_ptr<QFTextButton>, numTypes> buttons;
    QFHighlightSlide<float> slide { slideSteps };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFFilterTypeSelector)
};
