#pragma once

#include "editor/QFTextButton.h"

#include <array>
#include <memory>

/** The three-way switch of the settings panel that sets the process-wide extra font height to 0,
    10 or 20 percent. A choice is written to the settings file at once, and the whole window is
    laid out again so that every text takes the new size. */
class QFFontSizeSelector : public juce::Component
{
public:
    static constexpr int radioGroup = 276;
    static constexpr int numChoices = 3;
    static constexpr int percentPerChoice = 10;

    /** Selects the button of the current setting, without notification. */
    QFFontSizeSelector();

    QFTextButton& getButton (int index) { return *buttons[(size_t) index]; }

    /** Lays out every component inside the top-level component again, depth first, and repaints
        it: what a choice does to the window it lies in. */
    static void relayOutWindow (juce::Component& top);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void choose (int index);

    std::array<std::unique_ptr<QFTextButton>, numChoices> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFFontSizeSelector)
};
