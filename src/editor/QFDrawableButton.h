#pragma once

#include "core/QFColours.h"
#include "editor/QFButton.h"

/** The editor's image button: the QFButton background (or the shared "squareCircle" image), the
    framework's drawable-button image placed in a square inset in the button, and an optional
    caption over it. The images are set with the framework's setImages. Lengths are percentages of
    the button's height, horizontal offsets of its width. */
class QFDrawableButton : public juce::DrawableButton, public QFButton
{
public:
    /** A fully opaque background makes the button opaque. */
    explicit QFDrawableButton (juce::Colour background);

    int imageInsetPercent = 36;
    int imageOffsetXPercent = 0;
    int imageOffsetYPercent = 0;
    float fontHeightPercent = 35.0f;
    int textOffsetYPercent = 0;
    int textOffsetXPercent = 0;
    juce::Colour textColour { QFColours::textDimmed };
    juce::Colour textColourOn { QFColours::text };
    /** A translucent rounded rectangle over the button while the mouse is over it. */
    bool hoverOverlay = false;
    /** Draws the shared image "squareCircle" instead of the QFButton background. */
    bool squareCircleBackground = false;
    juce::String caption;

    juce::Rectangle<float> getImageBounds() const override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void paintSquareCircle (juce::Graphics& g) const;
    void paintHoverOverlay (juce::Graphics& g) const;
    void paintCaption (juce::Graphics& g, bool pressed) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFDrawableButton)
};
