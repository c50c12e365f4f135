/*
 * Sets up the three-way selector and translates between a button index and the buttons' toggle
 * states. The toggle states are the only record of the selection kept here, and an index outside
 * the buttons changes nothing.
 */
#include "editor/QFVoiceModeSelector.h"

QFVoiceModeSelector::QFVoiceModeSelector()
    : QFSegmentedSelector ({ "MONO", "LEGATO", "POLY" },
                           { radioGroupId, fontHeightPercent, true, animationSteps, QFColours::text })
{
}

void QFVoiceModeSelector::setSelectedIndex (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumButtons()))
        return;
    getButton (index).setToggleState (true, juce::dontSendNotification);
    startSlide();
}

int QFVoiceModeSelector::getSelectedIndex() const
{
    for (int i = 0; i < getNumButtons(); ++i)
        if (getButton (i).getToggleState())
            return i;
    return 0;
}
