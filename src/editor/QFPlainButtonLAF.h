#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the framework's text and drawable buttons in the popup messages and the colour
    picker: a flat rounded fill and a semi-bold caption, with one colour pair for the normal look
    and one for toggled on or pressed. Owners set the fields after construction. */
class QFPlainButtonLAF : public juce::LookAndFeel_V4
{
public:
    juce::Colour backgroundColourOn { juce::Colours::transparentBlack };
    juce::Colour backgroundColour { juce::Colours::transparentBlack };
    juce::Colour textColourOn { QFColours::text };
    juce::Colour textColour { QFColours::slate };
    /** Caption height, percent of the button height. */
    int fontHeightPercent = 36;
    /** Corner size, percent of the button height. */
    int cornerPercent = 5;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool highlighted, bool down) override;

private:
    void fillBackground (juce::Graphics& g, juce::Button& button, bool down) const;
    bool looksOn (const juce::Button& button, bool down) const { return down || button.getToggleState(); }
};
