#pragma once

#include "editor/QFSegmentedSelector.h"

#include <functional>

/** Five buttons in a row, for the layer octave, the chord octave and the chord inversion. A press
    with the left button reports the button's index through onChange (again when it is already on);
    the highlight moves only when the owner names the selected button. Right presses and
    programmatic clicks do nothing. */
class QFPentaSelector : public QFSegmentedSelector
{
public:
    static constexpr int numButtons = 5;
    static constexpr int radioGroupId = 20;
    static constexpr int animationSteps = 10;
    static constexpr float fontHeightPercent = 36.4f;

    /** Five labels, left to right. */
    explicit QFPentaSelector (const juce::StringArray& labels);

    std::function<void (int)> onChange;

    /** Turns that button on without notification and starts the slide to it. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const override { return selectedIndex; }

private:
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFPentaSelector)
};
