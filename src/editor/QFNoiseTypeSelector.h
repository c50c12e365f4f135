#pragma once

#include "editor/QFDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The noise effect's "NOISE 1" .. "NOISE 15" stepper: a left and a right arrow around the name.
    An arrow steps the stored type and reports it wrapped into 0..14 through onTypeChanged; the
    name changes only when the owner sets the type it wrote. Message thread only. */
class QFNoiseTypeSelector : public juce::Component
{
public:
    static constexpr int numTypes = 15;
    static constexpr float cornerPercent = 25.0f;
    static constexpr float arrowWidthShare = 0.25f;
    static constexpr int arrowImageOffsetPercent = 23;
    static constexpr float fontHeightPercent = 46.7f;

    QFNoiseTypeSelector();

    std::function<void (int)> onTypeChanged;

    /** Stores the type and shows its name, without notification. */
    void setType (int type);
    int getType() const noexcept { return type; }
    static juce::String getTypeName (int type);

    QFDrawableButton& getLeftArrow() noexcept { return leftArrow; }
    QFDrawableButton& getRightArrow() noexcept { return rightArrow; }
    const juce::Label& getLabel() const noexcept { return label; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void step (int delta);

    QFDrawableButton leftArrow { juce::Colours::transparentBlack };
    QFDrawableButton rightArrow { juce::Colours::transparentBlack };
    juce::Label label;
    int type = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFNoiseTypeSelector)
};
