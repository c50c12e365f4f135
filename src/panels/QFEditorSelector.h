#pragma once

#include "editor/QFTextButton.h"
#include "session/QFEditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QFColours.h"
#include <array>
#include <memory>

class QFManager;

/** The page selector of the control bar: seven page buttons, CONTROLS .. MASTER, that open and
    close the editor's pages through the editor state, with a highlight block that glides behind
    the current page's button in eight equal integer steps of 10 ms. The buttons follow the editor
    state's notifications only. Message thread only. */
class QFEditorSelector : public juce::Component, public QFEditorState::Listener, public juce::Timer
{
public:
    static constexpr int numButtons = 7;
    static constexpr int tickMs = 10;
    static constexpr float fontHeightPercent = 24.4f;
    static inline const juce::Colour textColour = QFColours::labelText;
    static inline const juce::Colour textColourOn = QFColours::text;
    static constexpr float cornerPercentOfWidth = 0.5f;
    static constexpr float highlightTopPercent = 0.5f;
    static constexpr float highlightBottomPercent = 1.5f;
    static constexpr float minimumHighlightPercent = 1.0f;
    /** The pack colour index of the highlight and the button lines: the button background. */
    static constexpr juce::uint8 packColourIndex = 6;

    explicit QFEditorSelector (QFManager& manager);
    ~QFEditorSelector() override;

    /** The button of a page, left to right; null for none and the sound editor. */
    QFTextButton* getButton (QFEditorPanel page) const;
    /** The pages of the buttons, left to right. */
    static const std::array<QFEditorPanel, numButtons>& getPages();

    void currentPanelChanged (QFEditorPanel panel) override;
    void browserVisibilityChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Sends the highlight toward the current page's button, or puts it there at once. */
    void moveHighlight (bool immediate);

    std::unique_ptr<QFTextButton> controlsButton, effectsButton, modulationButton, chordsButton, arpButton,
        vectorButton, masterButton;

    int highlightX = 0;
    int highlightTargetX = 0;
    int stepsLeft = 0;
    int stepSize = 0;
    int animationSteps = 8;

private:
    struct ButtonLook
    {
        const char* text;
        QFEditorPanel page;
        const char* imageOff;
        const char* imageOn;
        float imageXPercent;
        float textShiftPercent;
        float imageInsetPercent;
    };

    static const std::array<ButtonLook, numButtons>& getButtonLooks();
    std::array<QFTextButton*, numButtons> getButtons() const;
    std::unique_ptr<QFTextButton> makeButton (const ButtonLook& look);
    /** The x of the current page's button: 0 for none and the sound editor. */
    int currentButtonX() const;

    QFManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEditorSelector)
};
