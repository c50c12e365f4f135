#pragma once

#include "editor/QFTextButton.h"

/** The RETRIGGER button of the modulation page: a text button over its whole area that looks off
    whenever it is disabled, so a disabled retrigger never reads as active. */
class QFRetriggerButton : public QFTextButton
{
public:
    QFRetriggerButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFRetriggerButton)
};
