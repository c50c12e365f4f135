#pragma once

#include "editor/QFBoxSliderWithArrows.h"
#include "editor/QFDrawableButton.h"

#include <memory>

/** The infinity control of the modulation page: an on/off image button and the number of cycles
    before the sequence is drawn afresh. The page installs the handlers and sets the colours. */
class QFInfinityComponent : public juce::Component
{
public:
    static constexpr int maxCycles = 64;

    QFInfinityComponent();

    void resized() override;

    std::unique_ptr<QFDrawableButton> button;
    std::unique_ptr<QFBoxSliderWithArrows> counter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFInfinityComponent)
};
