#include "panels/QFLayerEffectsComponent.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFConstants.h"
#include "core/QFImages.h"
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
constexpr int lastLayerIndex = QFConstants::numLayers - 1;
} // namespace

QFLayerEffectsComponent::QFLayerEffectsComponent()
    : fxSwitch (std::make_unique<QFSwitchButton>()),
      wakeUpButton (std::make_unique<QFTextButton> (juce::Colours::transparentBlack)),
      slotStrip (std::make_unique<QFAnimatedStack>()),
      effectParameters (std::make_unique<QFEffectParameters>()),
      effectsBinding (*slotStrip, *effectParameters, QFEffectsStackBinding::EmptySlotToggle::disabled)
{
    fxSwitch->fontHeightPercent = 39.2f;
    fxSwitch->knobOffColour = juce::Colour (switchKnobOffColour);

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
    QFEffectsStackBinding::connectSwitch (*fxSwitch, *wakeUpButton, [this] (bool on) { switchEffects (on); });
    effectsBinding.connectTiles ({ [this] (int slot, int type) { changeEffectType (slot, type); },
                                   [this] (int slot, bool on) { switchSlot (slot, on); } });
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
    effectsBinding.refreshTiles();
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
    effectsBinding.selectSlot (slot);
}

void QFLayerEffectsComponent::bind (QFModulationManager& manager, QFLayer& newLayer)
{
    if (layer != nullptr && layer != &newLayer)
        unbind();
    modulationManager = &manager;
    layer = &newLayer;
    auto& effects = newLayer.getEffects();
    effectsBinding.bind (effects, manager, newLayer.getIndex(),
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
    effectsBinding.refreshTiles();
    newLayer.listeners.add (this);
    effects.listeners.add (this);
    layerChanged();
    selectedSlotChanged();
    updateColours();
}

void QFLayerEffectsComponent::unbind()
{
    if (layer == nullptr)
        return;
    layer->getEffects().listeners.remove (this);
    layer->listeners.remove (this);
    layer = nullptr;
    modulationManager = nullptr;
    effectsBinding.unbind();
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
    effectsBinding.setVisible (on && fx);
    fxSwitch->setToggleState (fx, juce::dontSendNotification);
    fxSwitch->startTimer (switchAnimationMs);
    repaint();
}

void QFLayerEffectsComponent::selectedSlotChanged()
{
    effectsBinding.showSelectedSlot();
}

void QFLayerEffectsComponent::effectsChanged()
{
    effectsBinding.refreshTiles();
    effectsBinding.showSelectedSlot();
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
