#include "panels/QFLayerEffectsComponent.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFManagerLookup.h"
#include "editor/QFUndoHistoryLookup.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "processor/QFUndoHistory.h"

#include <mutex>

namespace
{
constexpr float fxOffInsetShare = 0.19f;
constexpr float separatorTopShare = 0.0814f;
constexpr float separatorBottomShare = 0.9176f;
constexpr float slotStripTopShare = 0.11f;
constexpr float slotStripHeightShare = 0.252f;
constexpr float parametersTopShare = 0.384f;
constexpr int lastLayerIndex = 3;
} // namespace

QFLayerEffectsComponent::QFLayerEffectsComponent()
    : fxSwitch (std::make_unique<QFSwitchButton>()),
      wakeUpButton (std::make_unique<QFTextButton> (juce::Colours::transparentBlack)),
      slotStrip (std::make_unique<QFAnimatedStack>()),
      effectParameters (std::make_unique<QFEffectParameters>())
{
    fxSwitch->onText = "FX ON";
    fxSwitch->offText = "FX OFF";
    fxSwitch->trackWidthPercent = 22.58f;
    fxSwitch->stateTextXPercent = 40.0f;
    fxSwitch->labelXPercent = 3.52f;
    fxSwitch->fontHeightPercent = 39.2f;
    fxSwitch->knobOffColour = juce::Colour (switchKnobOffColour);
    wakeUpButton->drawBackground = false;
    wakeUpButton->hoverBackground = false;

    addAndMakeVisible (*fxSwitch);
    addAndMakeVisible (*wakeUpButton);
    addAndMakeVisible (*slotStrip);
    addAndMakeVisible (*effectParameters);
    wakeUpButton->toBack();
    setOpaque (true);
    installHandlers();
}

QFLayerEffectsComponent::~QFLayerEffectsComponent()
{
    unbind();
}

QFEffectsStack* QFLayerEffectsComponent::stack() const
{
    return layer != nullptr ? &layer->getEffects() : nullptr;
}

void QFLayerEffectsComponent::installHandlers()
{
    fxSwitch->onClick = [this] { switchEffects (fxSwitch->getToggleState()); };
    wakeUpButton->onClick = [this] { fxSwitch->setToggleState (true, juce::sendNotification); };
    for (int i = 0; i < QFEffectsStack::numSlots; ++i)
    {
        auto& tile = slotStrip->getTile (i);
        // The tile in place i shows slot i whenever the strip is at rest.
        tile.typeComboBox->onChange = [this, &tile]
        { changeEffectType (tile.slotIndex, tile.typeComboBox->getSelectedItemIndex()); };
        tile.activeButton->onClick = [this, &tile]
        { switchSlot (tile.slotIndex, tile.activeButton->getToggleState()); };
        tile.nameButton->onClick = [this, &tile] { selectSlot (tile.slotIndex); };
    }
}

void QFLayerEffectsComponent::recordUndoStep() const
{
    if (auto* history = findUndoHistory (*this))
        history->recordState();
}

void QFLayerEffectsComponent::switchEffects (bool on)
{
    auto* effects = stack();
    if (effects == nullptr)
        return;
    recordUndoStep();
    effects->setActive (on);
    layer->listeners.call (&QFLayer::Listener::layerChanged);
    fxSwitch->startTimer (switchAnimationMs);
}

void QFLayerEffectsComponent::changeEffectType (int slot, int type)
{
    auto* effects = stack();
    if (effects == nullptr || type < 0 || type >= numEffectTypes)
        return;
    recordUndoStep();
    modulationManager->removeModulationsOfLayerEffect (layer->getIndex(), slot);
    {
        const std::lock_guard<qfl::CheckedMutex> guard (modulationManager->getState().getLock());
        effects->setEffectType (slot, (QFEffectType) type);
    }
    refreshTiles();
}

void QFLayerEffectsComponent::switchSlot (int slot, bool on)
{
    auto* effects = stack();
    if (effects == nullptr)
        return;
    recordUndoStep();
    effects->setSlotEnabled (slot, on); // tells the listeners, this column among them
}

void QFLayerEffectsComponent::selectSlot (int slot)
{
    if (auto* effects = stack())
        effects->setSelectedSlot (slot);
}

void QFLayerEffectsComponent::bind (QFModulationManager& manager, QFLayer& newLayer)
{
    if (layer != nullptr && layer != &newLayer)
        unbind();
    modulationManager = &manager;
    layer = &newLayer;
    auto& effects = newLayer.getEffects();
    effectParameters->bind (manager, effects, newLayer.getIndex());
    slotStrip->bind (&effects, &manager,
                     [this] (const std::vector<int>& order)
                     {
                         if (layer != nullptr)
                             modulationManager->remapLayerEffectModulations (layer->getIndex(), order);
                     });
    const auto label = "LAYER " + juce::String (newLayer.getIndex() + 1);
    if (fxSwitch->getButtonText() != label)
    {
        fxSwitch->setButtonText (label);
        fxSwitch->repaint();
    }
    refreshTiles();
    newLayer.listeners.add (this);
    effects.listeners.add (this);
    layerChanged();
    selectedSlotChanged();
    updateColours();
}

void QFLayerEffectsComponent::refreshTiles()
{
    auto* effects = stack();
    if (effects == nullptr)
        return;
    for (int i = 0; i < QFEffectsStack::numSlots; ++i)
    {
        auto& tile = slotStrip->getTile (i);
        const auto& slot = effects->getSlot (i);
        const bool selected = i == effects->getSelectedSlot();
        const bool holdsEffect = slot.getType() != QFEffectType::empty;
        tile.setSelected (selected);
        tile.activeButton->setEnabled (holdsEffect);
        tile.activeButton->setMouseCursor (holdsEffect ? juce::MouseCursor::PointingHandCursor
                                                       : juce::MouseCursor::NormalCursor);
        tile.activeButton->setToggleState (slot.isEnabled(), juce::dontSendNotification);
        tile.typeComboBox->setColour (juce::ComboBox::textColourId,
                                      QFEffectSelector::typeTextColour (selected, slot.isEnabled()));
        tile.typeComboBox->setSelectedItemIndex ((int) slot.getType(), juce::dontSendNotification);
    }
}

void QFLayerEffectsComponent::unbind()
{
    if (layer == nullptr)
        return;
    layer->getEffects().listeners.remove (this);
    layer->listeners.remove (this);
    layer = nullptr;
    modulationManager = nullptr;
    slotStrip->unbind();
    effectParameters->unbind();
}

void QFLayerEffectsComponent::updateColours()
{
    fxSwitch->knobOnColour = layer != nullptr ? findCurrentPackColour (*this, (juce::uint8) layer->getIndex())
                                              : juce::Colour (juce::Colours::black);
    fxSwitch->repaint();
    effectParameters->updateColours();
}

void QFLayerEffectsComponent::layerChanged()
{
    if (layer == nullptr)
        return;
    const bool on = layer->enabled.getStoredTyped();
    const bool fx = layer->getEffects().isActive();
    fxSwitch->setVisible (on);
    wakeUpButton->setVisible (on && ! fx);
    slotStrip->setVisible (on && fx);
    effectParameters->setVisible (on && fx);
    fxSwitch->setToggleState (fx, juce::dontSendNotification);
    fxSwitch->startTimer (switchAnimationMs);
    repaint();
}

void QFLayerEffectsComponent::selectedSlotChanged()
{
    auto* effects = stack();
    if (effects == nullptr)
        return;
    const auto selected = effects->getSelectedSlot();
    for (int i = 0; i < QFEffectsStack::numSlots; ++i)
        slotStrip->getTile (i).setSelected (i == selected);
    const auto& slot = effects->getSlot (selected);
    effectParameters->showEffectControls ((juce::uint8) slot.getType());
    effectParameters->updateView();
    effectParameters->setSlotBypassed (! slot.isEnabled());
}

void QFLayerEffectsComponent::effectsChanged()
{
    refreshTiles();
    selectedSlotChanged();
}

void QFLayerEffectsComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (QFColours::panelBackground);
    const bool off = layer == nullptr || ! layer->enabled.getStoredTyped() || ! layer->getEffects().isActive();
    if (off)
        if (auto* picture = QFImages::getDrawable ("fx_off"))
            picture->drawWithin (g, getLocalBounds().toFloat().reduced (h * fxOffInsetShare),
                                 juce::RectanglePlacement::centred, 1.0f);

    if (layer == nullptr || layer->getIndex() != lastLayerIndex)
    {
        const auto width = juce::jmin (w, 0.5f);
        g.setColour (juce::Colour (separatorColour));
        g.fillRect (w - width, h * separatorTopShare, width, h * separatorBottomShare - h * separatorTopShare);
    }
}

void QFLayerEffectsComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    fxSwitch->setBoundsRelative (0.2165f, 0.03f, 0.581f, 0.0557f);
    const auto innerWidth = w < 3 ? 0 : w - 2;
    slotStrip->setBounds (1, (int) (h * slotStripTopShare), innerWidth, (int) (h * slotStripHeightShare));
    const auto top = (int) (h * parametersTopShare);
    effectParameters->setBounds (1, top, innerWidth, h - top);
    wakeUpButton->setBounds (getLocalBounds());
}
