#pragma once

#include "editor/QFDrawableButton.h"
#include "panels/QFEditorSelector.h"
#include "panels/QFPresetController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QFManager;
class QFLibraryPanel;

/** The strip at the top of the layers panel: from left to right the preset bar, the dice that
    loads random groups into every enabled layer, and the page selector. It takes no clicks on its
    empty parts and paints only a half-pixel line along its bottom edge in the pack's button
    colour. Message thread only. */
class QFControlBar : public juce::Component
{
public:
    static constexpr float selectorWidthPercent = 63.0f;
    static constexpr float selectorOverhangPercent = 0.5f;
    static constexpr float diceWidthPercent = 4.0f;
    static constexpr int diceImageInsetPercent = 37;
    /** The pack colour index of the bottom line: the button background. */
    static constexpr juce::uint8 lineColourIndex = 6;

    QFControlBar (QFManager& manager, QFLibraryPanel& libraryPanel);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<QFPresetController> presetBar;

private:
    void rollDice();

    QFManager& manager;

public:
    std::unique_ptr<QFDrawableButton> diceButton;
    std::unique_ptr<QFEditorSelector> pageSelector;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFControlBar)
};
