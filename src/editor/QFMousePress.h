#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QFMousePress
{
/** Whether the button's click that is running now comes from a real mouse press on it. Only
    such a press holds the mouse down on the button while its click runs; the radio group's click
    on the button it turns off, and programmatic clicks (triggerClick), find it up. */
inline bool isPressedByMouse (const juce::Button& button)
{
    return button.isDown() && button.isMouseButtonDown();
}
} // namespace QFMousePress
