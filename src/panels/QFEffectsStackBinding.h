#pragma once

#include "editor/QFTextButton.h"
#include "panels/QFAnimatedStack.h"
#include "panels/QFEffectParameters.h"
#include "panels/QFSwitchButton.h"

#include <functional>

class QFEffectsStack;
class QFModulationManager;

/** Binds an effect slot strip and a parameter panel to one effects stack: the FX switch and the
    tiles' controls become edits of the stack, each recorded as an undo step of the owner's
    instance, and the tiles and the panel show the stack's slots and its selected slot. The owner
    keeps and lays out the components, and says what differs between stacks: which modulations a
    slot's type change removes, what it shows after an edit, how a reorder reaches the modulation
    routing and how an empty slot's toggle looks. Message thread only. */
class QFEffectsStackBinding
{
public:
    /** An empty slot's toggle is either disabled or operable and shown off. */
    enum class EmptySlotToggle
    {
        disabled,
        shownOff
    };

    static constexpr int switchAnimationMs = 8;

    /** What the owner's stack adds to the edits. */
    struct OwnerEdits
    {
        /** Before a slot's type changes: the modulations aimed at the slot's effect go. */
        std::function<void (int slot)> removeSlotModulations;
        /** After a slot's type changed. */
        std::function<void()> showTypeChanged;
        /** After the FX switch turned the effects on or off. */
        std::function<void()> showEffectsSwitched;
    };

    /** undoOwner is the component whose instance records the undo steps; it outlives the binding. */
    QFEffectsStackBinding (const juce::Component& undoOwner, QFAnimatedStack& slotStrip,
                           QFEffectParameters& effectParameters, EmptySlotToggle emptySlotToggle);

    /** Gives the FX switch and the wake-up button over the switched-off view their common looks,
        and installs the handlers of the switch, the wake-up button and the tiles once; they act on
        whatever stack is bound. A click on the wake-up button turns the switch on. The owner sets
        the switch's label. */
    void connectControls (QFSwitchButton& fxSwitch, QFTextButton& wakeUpButton, OwnerEdits edits);

    /** layerIndex is 0..3 for a layer's stack, -1 for the master stack. */
    void bind (QFEffectsStack& stack, QFModulationManager& routing, int layerIndex,
               QFAnimatedStack::ReorderHandler onReorder);
    void unbind();

    /** Slot edits, as the tiles' controls make them; nothing while no stack is bound. */
    void changeEffectType (int slot, int type);
    void switchSlot (int slot, bool on);
    /** The target slot of the bound stack gets a fresh effect of the source slot's type and the
        source's on/off flag, under the lock of the bound stack's state; the source stays as it is. */
    void dropEffect (QFEffectsStack& sourceStack, int sourceSlot, int targetSlot);
    void selectSlot (int slot);
    /** The FX switch's edit; the switch animates to its new state. */
    void switchEffects (QFSwitchButton& fxSwitch, bool on);

    void setVisible (bool visible);
    /** Every tile shows its slot's type and on/off state and whether it is selected. */
    void refreshTiles();
    /** The tiles and the parameter panel follow the stack's selected slot. */
    void showSelectedSlot();

private:
    void connectTiles();
    void showToggle (juce::Button& toggle, bool slotOn, bool holdsEffect) const;

    const juce::Component& undoOwner;
    QFAnimatedStack& slotStrip;
    QFEffectParameters& effectParameters;
    const EmptySlotToggle emptySlotToggle;
    OwnerEdits ownerEdits;
    QFEffectsStack* stack = nullptr;
    QFModulationManager* routing = nullptr;

    JUCE_DECLARE_NON_COPYABLE (QFEffectsStackBinding)
};
