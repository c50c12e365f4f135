#pragma once

#include "editor/QFComboBoxLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QFColours.h"
#include <functional>
#include <memory>

class QFEffectsStack;

/** One effect slot tile of an effect slot strip: the slot's effect type box (one item per effect
    type, in type order, item id = type + 1), its on/off toggle, an icon at the left edge and an
    invisible name button over the middle of the box. The name button is the handle for dragging
    the slot's effect onto another tile, of this stack or of another one, and the target of such
    drops. The strip writes the stack and the slot index; the owners of the strip connect the
    controls and the drop to their stack and mark the selected slot. Message thread only. */
class QFEffectSelector : public juce::Component
{
public:
    static inline const juce::Colour selectedTextColour = QFColours::text;
    static inline const juce::Colour unselectedTextColour = QFColours::textDimmed;
    static inline const juce::Colour normalBoxColour { 0xff25252f };
    static inline const juce::Colour selectedBoxColour { 0xff555369 };
    static inline const juce::Colour dragOverBoxColour { 0xff3d3c4c };
    static inline const juce::Colour dragImageColour { 0xff464557 };

    /** The invisible handle over the type box: drags the slot's effect and takes drops. The drag's
        description is the process's identifier, so drags match within one process only. */
    class QFDraggableButton : public QFTextButton, public juce::DragAndDropContainer, public juce::DragAndDropTarget
    {
    public:
        explicit QFDraggableButton (QFEffectSelector* owner);

        /** A drag starts once the pointer is half the button's height (rounded half to even)
            away from the press. */
        static bool passesDragThreshold (int distance, int height);
        /** The name of the type box item with this id, empty outside the type ids. */
        static juce::String getEffectNameForId (int itemId);
        /** The pill that follows the pointer: the owner's effect name on a rounded fill. */
        juce::Image createDragImage() const;

        bool getIsDragOver() const noexcept { return isDragOver; }

        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;

    private:
        static bool isEffectDrag (const SourceDetails& details);
        void setDragOver (bool dragOver);

        QFEffectSelector* owner;
        bool isDragOver = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFDraggableButton)
    };

    /** Told when another tile's effect is dropped on this one: the source stack and slot; the
        target is this tile's stack and slot. */
    using DropHandler = std::function<void (QFEffectsStack& sourceStack, int sourceSlot)>;

    QFEffectSelector();
    ~QFEffectSelector() override;

    /** Marks the tile as the stack's selected slot and colours the type text: white while selected
        and the slot is on, else dimmed. */
    void setSelected (bool selected);
    bool getSelected() const noexcept { return isSelected; }
    /** The type text colour that setSelected gives. */
    static juce::Colour typeTextColour (bool selected, bool slotOn);
    /** The box colour for the tile's state; drag-over takes precedence over selected. */
    static juce::Colour boxColour (bool selected, bool dragOver);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** The stack this tile shows and its slot 0..3 in it; written by the strip. */
    QFEffectsStack* effectsStack = nullptr;
    int slotIndex = 0;
    /** Installed by the owner of the strip, which makes the drop an edit of its stack. */
    DropHandler onEffectDropped;

    QFComboBoxLAF comboLAF;
    std::unique_ptr<juce::ComboBox> typeComboBox;
    std::unique_ptr<QFDrawableButton> activeButton;
    std::unique_ptr<QFDraggableButton> nameButton;

    juce::Rectangle<int> getIconArea() const noexcept { return iconArea; }

private:
    bool isSlotOn() const;
    void setUpTypeComboBox();
    void setUpActiveButton();

    bool isSelected = false;
    juce::Rectangle<int> iconArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEffectSelector)
};
