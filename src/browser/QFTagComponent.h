#pragma once

#include "browser/QFFilterBox.h"
#include "editor/QFDrawableButton.h"

/** One chip of the filter box: the tag's name on a rounded patch of its colour slot, with a close
    button at its right end. A click on the chip's body reaches the box underneath. */
class QFFilterBox::TagComponent : public juce::Component
{
public:
    TagComponent (juce::uint8 tag, juce::uint8 colourSlot);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The chip's text: the category or genre name, empty for a code of neither table. */
    juce::String getText() const;

    const juce::uint8 tag;
    const juce::uint8 colourSlot;
    QFDrawableButton closeButton { juce::Colours::transparentBlack };
};
