#pragma once

#include "editor/QFCachedDropShadow.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"

class QFArpsManager;

/** The dialog that saves the shown layer's arpeggiator as a user pattern. It covers the page, but
    only its body takes the mouse. */
class QFSaveArpPatternPanel : public juce::Component
{
public:
    explicit QFSaveArpPatternPanel (QFArpsManager& arpsManager);

    /** SAVE: a blank name is refused, an existing user pattern's name asks before replacing it; the
        dialog closes once the pattern is written. */
    void save();
    /** Fills the name with a random one; saves nothing. */
    void fillRandomName();
    juce::Rectangle<int> getBodyBounds() const;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor nameEditor;
    QFTextButton saveButton { juce::Colours::transparentBlack };
    QFDrawableButton diceButton { juce::Colours::transparentBlack };
    QFDrawableButton closeButton { juce::Colours::transparentBlack };

private:
    void write (const juce::String& name);
    bool isUserPatternName (const juce::String& name) const;
    juce::Rectangle<int> getBoxBounds() const;
    void setUpEditor();

    QFArpsManager& arps;
    QFCachedDropShadow shadow { juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x66), 8, {}) };
};
