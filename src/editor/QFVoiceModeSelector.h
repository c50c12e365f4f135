#pragma once

#include "editor/QFSegmentedSelector.h"

/** "MONO", "LEGATO", "POLY": one button per voice mode, the button's index being the mode's
    value. The owner installs the buttons' click handlers; either mouse button presses them. The
    selected button is the first one that is on ("MONO" when none is). */
class QFVoiceModeSelector : public QFSegmentedSelector
{
public:
    static constexpr int radioGroupId = 17;
    static constexpr int animationSteps = 8;
    static constexpr float fontHeightPercent = 37.0f;

    QFVoiceModeSelector();

    /** Turns that button on without notification and starts the slide to it. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFVoiceModeSelector)
};
