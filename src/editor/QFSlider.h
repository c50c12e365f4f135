#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The linear slider of the editor's panels, drawn by one of the slider looks, which show its
    title as the control's label. A right-button press never moves it: the editor's control
    context menu handles right clicks. */
class QFSlider : public juce::Slider
{
public:
    /** LinearHorizontal when horizontal, else LinearBar; no text box. */
    QFSlider (const juce::String& title, bool horizontal);

    bool ignoreRightButton = true;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    bool ignores (const juce::MouseEvent& event) const { return ignoreRightButton && event.mods.isRightButtonDown(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSlider)
};
