#pragma once

#include "editor/QFComboBoxLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QFColours.h"
#include <memory>

class QFEffectsStack;

/** One effect slot tile of an effect slot strip: the slot's effect type box (one item per effect
    type, in type order, item id = type + 1), its on/off toggle and the name button over the box.
    The strip writes the stack and the slot index; the owners of the strip connect the controls to
    their stack and mark the selected slot. This tile keeps those places and paints the slot
    plainly; dragging effects between tiles is not built yet. Message thread only. */
class QFEffectSelector : public juce::Component
{
public:
    static inline const juce::Colour selectedTextColour = QFColours::text;
    static inline const juce::Colour unselectedTextColour = QFColours::textDimmed;

    QFEffectSelector();
    ~QFEffectSelector() override;

    /** Marks the tile as the stack's selected slot and colours the type text: white while selected
        and the slot is on, else dimmed. */
    void setSelected (bool selected);
    bool getSelected() const noexcept { return isSelected; }
    /** The type text colour that setSelected gives. */
    static juce::Colour typeTextColour (bool selected, bool slotOn);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The stack this tile shows and its slot 0..3 in it; written by the strip. */
    QFEffectsStack* effectsStack = nullptr;
    int slotIndex = 0;

    QFComboBoxLAF comboLAF;
    std::unique_ptr<juce::ComboBox> typeComboBox;
    std::unique_ptr<QFDrawableButton> activeButton;
    std::unique_ptr<QFTextButton> nameButton;

private:
    bool isSlotOn() const;

    bool isSelected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEffectSelector)
};
