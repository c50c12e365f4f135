/*
 * Builds a slider without a text box whose three mouse handlers share one test, so a press, drag
 * or release made with the right button down stops here instead of reaching juce::Slider, unless
 * ignoreRightButton has been cleared.
 */
#include "editor/QFSlider.h"

QFSlider::QFSlider (const juce::String& title, bool horizontal)
    : juce::Slider (horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearBar, juce::Slider::NoTextBox)
{
    setTitle (title);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QFSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! ignores (event))
        juce::Slider::mouseDown (event);
}

void QFSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! ignores (event))
        juce::Slider::mouseDrag (event);
}

void QFSlider::mouseUp (const juce::MouseEvent& event)
{
    if (! ignores (event))
        juce::Slider::mouseUp (event);
}
