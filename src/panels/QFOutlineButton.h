#pragma once

#include "editor/QFTextButton.h"

/** A text button of the modulation page that fills its whole area (no insets, corners or outline)
    and draws thin separator lines along its top and left edges. */
class QFOutlineButton : public QFTextButton
{
public:
    QFOutlineButton();

    /** The separator lines only while the button is on or pressed. */
    bool outlineOnlyWhenOn = false;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFOutlineButton)
};
