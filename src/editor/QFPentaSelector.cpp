#include "editor/QFPentaSelector.h"

QFPentaSelector::QFPentaSelector (const juce::StringArray& labels)
    : QFSegmentedSelector (labels, { radioGroupId, fontHeightPercent, false, animationSteps, QFColours::outline })
{
    jassert (labels.size() == numButtons);
    for (int i = 0; i < getNumButtons(); ++i)
    {
        auto& button = getButton (i);
        // Only a real press holds the mouse down on the button while its click runs; the radio
        // group's click on the button it turns off, and programmatic clicks, find it up.
        button.onClick = [this, i, &button]
        {
            if (button.isDown() && button.isMouseButtonDown() && onChange)
                onChange (i);
        };
    }
}

void QFPentaSelector::setSelectedIndex (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumButtons()))
        return;
    selectedIndex = index;
    getButton (index).setToggleState (true, juce::dontSendNotification);
    startSlide();
}
