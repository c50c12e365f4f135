/*
 * Reports mouse presses on five segments through onChange and leaves the selection to the owner,
 * who confirms it with setSelectedIndex.
 */
#include "editor/QFPentaSelector.h"

#include "editor/QFMousePress.h"

QFPentaSelector::QFPentaSelector (const juce::StringArray& labels)
    : QFSegmentedSelector (labels, { radioGroupId, fontHeightPercent, false, animationSteps, QFColours::outline })
{
    jassert (labels.size() == numButtons);
    for (int i = 0; i < getNumButtons(); ++i)
    {
        auto& button = getButton (i);
        button.onClick = [this, i, &button]
        {
            if (QFMousePress::isPressedByMouse (button) && onChange)
                onChange (i);
        };
    }
}

void QFPentaSelector::setSelectedIndex (int index)
{
    // An index outside the row is ignored and the selection stays.
    if (! juce::isPositiveAndBelow (index, getNumButtons()))
        return;
    // Stored first, so getSelectedIndex already returns the new button when the slide starts.
    selectedIndex = index;
    getButton (index).setToggleState (true, juce::dontSendNotification);
    startSlide();
}
