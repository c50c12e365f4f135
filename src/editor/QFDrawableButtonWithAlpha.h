#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An image-only button that shows its state by the opacity of its one image: normalAlpha when
    released and off, activeAlpha while held down or toggled on; hovering changes nothing.
    Toggling and clicking are the owner's choice through the usual button settings. */
class QFDrawableButtonWithAlpha : public juce::Button
{
public:
    /** The image is not owned (normally a shared image); null draws nothing. */
    explicit QFDrawableButtonWithAlpha (juce::Drawable* image);

    /** The square the image is stretched into. */
    juce::Rectangle<float> getImageArea() const;

    int imageInsetPercent = 0;
    int imageOffsetXPercent = 0;
    float normalAlpha = 1.0f;
    float activeAlpha = 0.2f;
    juce::Drawable* image;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFDrawableButtonWithAlpha)
};
