#pragma once

#include "editor/QFTextButton.h"

#include <array>
#include <memory>

/** The three motion buttons of the modulation page ("LOOP", "PING-PONG", "REVERSE"); the page
    installs their handlers and sets their states. */
class QFModulationMotionSelector : public juce::Component
{
public:
    static constexpr int numMotions = 3;
    static constexpr int radioGroup = 23;

    QFModulationMotionSelector();

    QFTextButton& getButton (int motion) { return *buttons[(size_t) motion]; }

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    std::array<std::unique_ptr<QFTextButton>, numMotions> buttons;
    const juce::StringArray labels { "LOOP", "PING-PONG", "REVERSE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFModulationMotionSelector)
};
