/*
 * Edits flow one way and display the other. Handlers installed once by connectControls pass a
 * control's new value to an edit method, which does nothing unless bind has supplied a stack;
 * edits to a slot's type, content or on/off state and to the FX switch record an undo step before
 * they touch the stack, whereas selecting a slot records none. refreshTiles and showSelectedSlot
 * copy the stack's values back into the components. bind and unbind swap just the stack and
 * routing pointers that the handlers read, so the handlers survive a rebind.
 */
#include "panels/QFEffectsStackBinding.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"

#include <mutex>

QFEffectsStackBinding::QFEffectsStackBinding (const juce::Component& owner, QFAnimatedStack& strip,
                                              QFEffectParameters& parameters, EmptySlotToggle emptyToggle)
    : undoOwner (owner), slotStrip (strip), effectParameters (parameters), emptySlotToggle (emptyToggle)
{
}

void QFEffectsStackBinding::connectControls (QFSwitchButton& fxSwitch, QFTextButton& wakeUpButton, OwnerEdits edits)
{
    // changeEffectType and switchEffects call these functions without testing them, so the owner
    // has to supply all three.
    ownerEdits = std::move (edits);
    fxSwitch.onText = "FX ON";
    fxSwitch.offText = "FX OFF";
    fxSwitch.trackWidthPercent = 22.58f;
    fxSwitch.stateTextXPercent = 40.0f;
    fxSwitch.labelXPercent = 3.52f;
    wakeUpButton.drawBackground = false;
    wakeUpButton.hoverBackground = false;

    fxSwitch.onClick = [this, &fxSwitch] { switchEffects (fxSwitch, fxSwitch.getToggleState()); };
    // The notification makes the switch run its own onClick, so waking up takes the same path
    // through switchEffects, undo step included.
    wakeUpButton.onClick = [&fxSwitch] { fxSwitch.setToggleState (true, juce::sendNotification); };
    connectTiles();
}

void QFEffectsStackBinding::connectTiles()
{
    for (int i = 0; i < QFEffectsStack::numSlots; ++i)
    {
        // The handlers keep a reference to the tile, so the strip has to keep the same tile
        // objects while they can run. The slot is read from the tile at the time of the event, not
        // fixed to i.
        auto& tile = slotStrip.getTile (i);
        // The tile in place i shows slot i whenever the strip is at rest.
        tile.typeComboBox->onChange = [this, &tile]
        { changeEffectType (tile.slotIndex, tile.typeComboBox->getSelectedItemIndex()); };
        tile.activeButton->onClick = [this, &tile]
        { switchSlot (tile.slotIndex, tile.activeButton->getToggleState()); };
        tile.nameButton->onClick = [this, &tile] { selectSlot (tile.slotIndex); };
        tile.onEffectDropped = [this, &tile] (QFEffectsStack& sourceStack, int sourceSlot)
        { dropEffect (sourceStack, sourceSlot, tile.slotIndex); };
    }
}

void QFEffectsStackBinding::bind (QFEffectsStack& newStack, QFModulationManager& newRouting, int layerIndex,
                                  QFAnimatedStack::ReorderHandler onReorder)
{
    stack = &newStack;
    routing = &newRouting;
    effectParameters.bind (newRouting, newStack, layerIndex);
    slotStrip.bind (&newStack, &newRouting, std::move (onReorder));
}

void QFEffectsStackBinding::unbind()
{
    // With the pointers cleared first, an edit set off while the strip and the panel let go finds
    // no stack and returns.
    stack = nullptr;
    routing = nullptr;
    slotStrip.unbind();
    effectParameters.unbind();
}

void QFEffectsStackBinding::changeEffectType (int slot, int type)
{
    // A combo box without a selection reports index -1. It is turned away here like an index past
    // the last type, before an undo step is recorded.
    if (stack == nullptr || type < 0 || type >= numEffectTypes)
        return;
    // Recorded before the modulations go, so that one step covers both their removal and the new
    // type.
    recordUndoStep (undoOwner);
    ownerEdits.removeSlotModulations (slot);
    {
        // The inner scope releases the state's lock before showTypeChanged, so the owner's display
        // work does not hold it.
        const std::lock_guard<qfl::CheckedMutex> guard (routing->getState().getLock());
        stack->setEffectType (slot, (QFEffectType) type);
    }
    ownerEdits.showTypeChanged();
}

void QFEffectsStackBinding::dropEffect (QFEffectsStack& sourceStack, int sourceSlot, int targetSlot)
{
    if (stack == nullptr || ! juce::isPositiveAndBelow (sourceSlot, QFEffectsStack::numSlots))
        return;
    // The drop discards the target's effect and its values: the step brings them back.
    recordUndoStep (undoOwner);
    // routing is set and cleared together with stack, so the null check above covers it too.
    const std::lock_guard<qfl::CheckedMutex> guard (routing->getState().getLock());
    stack->dropSlotEffect (sourceStack.getSlot (sourceSlot), targetSlot);
}

void QFEffectsStackBinding::switchSlot (int slot, bool on)
{
    if (stack == nullptr)
        return;
    recordUndoStep (undoOwner);
    stack->setSlotEnabled (slot, on); // tells the stack's listeners, the owner among them
}

void QFEffectsStackBinding::selectSlot (int slot)
{
    if (stack != nullptr)
        stack->setSelectedSlot (slot);
}

void QFEffectsStackBinding::switchEffects (QFSwitchButton& fxSwitch, bool on)
{
    if (stack == nullptr)
        return;
    recordUndoStep (undoOwner);
    stack->setActive (on);
    fxSwitch.startTimer (switchAnimationMs);
    ownerEdits.showEffectsSwitched();
}

void QFEffectsStackBinding::setVisible (bool visible)
{
    slotStrip.setVisible (visible);
    effectParameters.setVisible (visible);
}

void QFEffectsStackBinding::refreshTiles()
{
    if (stack == nullptr)
        return;
    for (int i = 0; i < QFEffectsStack::numSlots; ++i)
    {
        auto& tile = slotStrip.getTile (i);
        const auto& slot = stack->getSlot (i);
        const bool selected = i == stack->getSelectedSlot();
        tile.setSelected (selected);
        showToggle (*tile.activeButton, slot.isEnabled(), slot.getType() != QFEffectType::empty);
        tile.typeComboBox->setColour (juce::ComboBox::textColourId,
                                      QFEffectSelector::typeTextColour (selected, slot.isEnabled()));
        // Without notification, since onChange would call changeEffectType and turn a mere refresh
        // into an edit. The type's number serves as the item index, the reverse of the cast in
        // changeEffectType.
        tile.typeComboBox->setSelectedItemIndex ((int) slot.getType(), juce::dontSendNotification);
    }
}

// The two modes differ for an empty slot whose on flag is set: with disabled, the toggle cannot be
// clicked but still shows on; with shownOff, it stays operable and shows off. A slot that holds an
// effect shows its own flag in both modes.
void QFEffectsStackBinding::showToggle (juce::Button& toggle, bool slotOn, bool holdsEffect) const
{
    const bool disableWhenEmpty = emptySlotToggle == EmptySlotToggle::disabled;
    if (disableWhenEmpty)
        toggle.setEnabled (holdsEffect);
    toggle.setMouseCursor (holdsEffect ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    toggle.setToggleState (disableWhenEmpty ? slotOn : slotOn && holdsEffect, juce::dontSendNotification);
}

void QFEffectsStackBinding::showSelectedSlot()
{
    if (stack == nullptr)
        return;
    const auto selected = stack->getSelectedSlot();
    for (int i = 0; i < QFEffectsStack::numSlots; ++i)
        slotStrip.getTile (i).setSelected (i == selected);
    const auto& slot = stack->getSlot (selected);
    effectParameters.showEffectControls ((juce::uint8) slot.getType());
    effectParameters.updateView();
    effectParameters.setSlotBypassed (! slot.isEnabled());
}
