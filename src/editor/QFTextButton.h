#pragma once

#include "core/QFColours.h"
#include "editor/QFButton.h"

/** The editor's text button: the QFButton background, an optional icon at its left and a text in
    the medium face, with a second text for the toggled-on state. Lengths are percentages of the
    button's height, horizontal offsets of its width. */
class QFTextButton : public juce::TextButton, public QFButton
{
public:
    /** A fully opaque background makes the button opaque. */
    explicit QFTextButton (juce::Colour background);

    /** The text area, in whole pixels (ending at the shown picture with textEndsAtImage). */
    juce::Rectangle<int> getTextArea() const;
    /** The icon's square. */
    juce::Rectangle<float> getImageArea() const;
    /** The text shown now: toggledText while toggled on (when not empty), else the button text. */
    juce::String getShownText() const;
    juce::Colour getShownTextColour (bool pressed, bool highlighted = false) const;

    float fontHeightPercent = 37.0f;
    juce::String toggledText;
    juce::Colour textColour { QFColours::textDimmed };
    juce::Colour textColourOn { QFColours::text };
    juce::Colour textColourDisabled { QFColours::textHighlight };
    /** The text takes textColourOn while the mouse is over the button too. */
    bool highlightTurnsTextOn = false;
    juce::Justification justification { juce::Justification::centred };
    float textOffsetXPercent = 0.0f;
    float textOffsetYPercent = 0.0f;

    /** Shared images, not owned: imageOn while pressed or toggled on, else imageOff. */
    juce::Drawable* imageOn = nullptr;
    juce::Drawable* imageOff = nullptr;
    bool showImage = false;
    float imageInsetPercent = 32.3f;
    float imageOffsetXPercent = 12.8f;
    float imageOffsetYPercent = 0.0f;
    /** The text box ends at the picture's left edge, so that a picture at the right covers no
        letter: the text is centred in the part the picture leaves free. */
    bool textEndsAtImage = false;
    /** A panel-coloured rounded rectangle under everything while the mouse is over the button. */
    bool hoverBackground = false;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void paintHover (juce::Graphics& g) const;
    void paintToggleBar (juce::Graphics& g) const;
    void paintImage (juce::Graphics& g, bool pressed) const;
    void paintText (juce::Graphics& g, bool pressed, bool highlighted) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFTextButton)
};
