#include "panels/QFEffectsStackBinding.h"

#include "effects/QFEffectsStack.h"

QFEffectsStackBinding::QFEffectsStackBinding (QFAnimatedStack& strip, QFEffectParameters& parameters,
                                              EmptySlotToggle emptyToggle)
    : slotStrip (strip), effectParameters (parameters), emptySlotToggle (emptyToggle)
{
}

void QFEffectsStackBinding::connectTiles (SlotEdits edits)
{
    for (int i = 0; i < QFEffectsStack::numSlots; ++i)
    {
        auto& tile = slotStrip.getTile (i);
        // The tile in place i shows slot i whenever the strip is at rest.
        tile.typeComboBox->onChange = [changeType = edits.changeEffectType, &tile]
        { changeType (tile.slotIndex, tile.typeComboBox->getSelectedItemIndex()); };
        tile.activeButton->onClick = [switchSlot = edits.switchSlot, &tile]
        { switchSlot (tile.slotIndex, tile.activeButton->getToggleState()); };
        tile.nameButton->onClick = [this, &tile] { selectSlot (tile.slotIndex); };
    }
}

void QFEffectsStackBinding::connectSwitch (QFSwitchButton& fxSwitch, QFTextButton& wakeUpButton,
                                           std::function<void (bool on)> switchEffects)
{
    fxSwitch.onText = "FX ON";
    fxSwitch.offText = "FX OFF";
    fxSwitch.trackWidthPercent = 22.58f;
    fxSwitch.stateTextXPercent = 40.0f;
    fxSwitch.labelXPercent = 3.52f;
    wakeUpButton.drawBackground = false;
    wakeUpButton.hoverBackground = false;

    fxSwitch.onClick = [&fxSwitch, switchEffects = std::move (switchEffects)]
    { switchEffects (fxSwitch.getToggleState()); };
    wakeUpButton.onClick = [&fxSwitch] { fxSwitch.setToggleState (true, juce::sendNotification); };
}

void QFEffectsStackBinding::bind (QFEffectsStack& newStack, QFModulationManager& routing, int layerIndex,
                                  QFAnimatedStack::ReorderHandler onReorder)
{
    stack = &newStack;
    effectParameters.bind (routing, newStack, layerIndex);
    slotStrip.bind (&newStack, &routing, std::move (onReorder));
}

void QFEffectsStackBinding::unbind()
{
    stack = nullptr;
    slotStrip.unbind();
    effectParameters.unbind();
}

void QFEffectsStackBinding::selectSlot (int slot)
{
    if (stack != nullptr)
        stack->setSelectedSlot (slot);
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
        tile.typeComboBox->setSelectedItemIndex ((int) slot.getType(), juce::dontSendNotification);
    }
}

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
