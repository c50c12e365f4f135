#pragma once

#include "editor/QFTextButton.h"
#include "panels/QFAnimatedStack.h"
#include "panels/QFEffectParameters.h"
#include "panels/QFSwitchButton.h"

#include <functional>

class QFEffectsStack;
class QFModulationManager;

/** Binds an effect slot strip and a parameter panel to one effects stack: the tiles' controls
    become the owner's slot edits, and the tiles and the panel show the stack's slots and its
    selected slot. The owner keeps and lays out both components, and says what differs between
    stacks: how an edit reaches the stack, how a reorder reaches the modulation routing and how an
    empty slot's toggle looks. Message thread only. */
class QFEffectsStackBinding
{
public:
    /** An empty slot's toggle is either disabled or operable and shown off. */
    enum class EmptySlotToggle
    {
        disabled,
        shownOff
    };

    /** The owner's edits of a slot, as the tiles' controls make them. */
    struct SlotEdits
    {
        std::function<void (int slot, int type)> changeEffectType;
        std::function<void (int slot, bool on)> switchSlot;
    };

    QFEffectsStackBinding (QFAnimatedStack& slotStrip, QFEffectParameters& effectParameters,
                           EmptySlotToggle emptySlotToggle);

    /** Installs the tiles' handlers once; they act on whatever stack is bound. */
    void connectTiles (SlotEdits edits);
    /** Gives a stack's FX switch and the wake-up button over its switched-off view their common
        looks, and installs their handlers once: the switch turns the effects on or off, and a
        click on the wake-up button turns the switch on. The owner sets the switch's label. */
    static void connectSwitch (QFSwitchButton& fxSwitch, QFTextButton& wakeUpButton,
                               std::function<void (bool on)> switchEffects);

    /** layerIndex is 0..3 for a layer's stack, -1 for the master stack. */
    void bind (QFEffectsStack& stack, QFModulationManager& routing, int layerIndex,
               QFAnimatedStack::ReorderHandler onReorder);
    void unbind();

    void selectSlot (int slot);
    void setVisible (bool visible);
    /** Every tile shows its slot's type and on/off state and whether it is selected. */
    void refreshTiles();
    /** The tiles and the parameter panel follow the stack's selected slot. */
    void showSelectedSlot();

private:
    void showToggle (juce::Button& toggle, bool slotOn, bool holdsEffect) const;

    QFAnimatedStack& slotStrip;
    QFEffectParameters& effectParameters;
    const EmptySlotToggle emptySlotToggle;
    QFEffectsStack* stack = nullptr;

    JUCE_DECLARE_NON_COPYABLE (QFEffectsStackBinding)
};
