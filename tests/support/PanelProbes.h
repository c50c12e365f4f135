#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFSwitchButton;
class QFEffectSelector;

namespace testsupport
{
/** Whether the picture of pictured shows the switch's knob where it rests for the switch's state:
    the knob's colour at the knob's centre, and the bare track where the knob rests for the other
    state. The switch's text never reaches either place. */
bool showsSwitchKnobAtRest (const juce::Image& picture, juce::Component& pictured, const QFSwitchButton& fxSwitch);

/** Whether the picture of pictured shows the tile's type box fill (fillColour) just inside the
    box's top edge, above its text. */
bool showsTileFill (const juce::Image& picture, juce::Component& pictured, const QFEffectSelector& tile,
                    juce::Colour fillColour);
} // namespace testsupport
