#pragma once

#include "editor/QFDrawableButton.h"

#include <array>
#include <memory>

class QFState;

/** Six image buttons in two rows, one per modulation shape; a press on one sets the shape of the
    state's selected modulation engine, with an undo step. */
class QFModulationShapeSelector : public juce::Component
{
public:
    static constexpr int numShapes = 6;
    static constexpr int radioGroup = 18;

    QFModulationShapeSelector();

    /** Remembers the state and installs the buttons' click handlers. */
    void bind (QFState& newState);
    void unbind() noexcept { state = nullptr; }

    QFDrawableButton& getButton (int shape) { return *buttons[(size_t) shape]; }

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    void shapeClicked (int shape);

    QFState* state = nullptr;
    std::array<std::unique_ptr<QFDrawableButton>, numShapes> buttons;
    const juce::StringArray onImageNames { "sine_on", "triangle_on", "square_on", "saw_on", "saw_inv_on", "seq_on" };
    const juce::StringArray offImageNames { "sine_off", "triangle_off", "square_off",
                                            "saw_off",  "saw_inv_off",  "seq_off" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFModulationShapeSelector)
};
