/*
 * Shows one layer's effects state as a column of controls and passes edits made there back to that
 * layer. bind stores the layer and the modulation manager, connects the stack binding to them,
 * registers with the layer and its effects, and then runs the listener methods once to fill the
 * view. After that layerChanged decides which controls show, while the two slot callbacks refresh
 * the tiles and the parameter panel. unbind takes the registrations back and also runs from the
 * destructor.
 */
#include "panels/QFLayerEffectsComponent.h"

#include "boundwidgets/QFManagerLookup.h"
#include "core/QFColours.h"
#include "core/QFConstants.h"
#include "core/QFImages.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"

namespace
{
constexpr float fxOffInsetShare = 0.19f;
constexpr float separatorTopShare = 0.0814f;
constexpr float separatorBottomShare = 0.9176f;
// The strip ends at 0.11 + 0.252 = 0.362 of the height and the parameters start at 0.384, which
// leaves a gap of 0.022 between them.
constexpr float slotStripTopShare = 0.11f;
constexpr float slotStripHeightShare = 0.252f;
constexpr float parametersTopShare = 0.384f;
constexpr int lastLayerIndex = QFConstants::numLayers - 1;
} // namespace

// effectsBinding is given references to the strip and the parameter panel, so both must exist
// first. The members are declared in that order, which also destroys the binding before the
// components it refers to.
QFLayerEffectsComponent::QFLayerEffectsComponent()
    : fxSwitch (std::make_unique<QFSwitchButton>()),
      wakeUpButton (std::make_unique<QFTextButton> (juce::Colours::transparentBlack)),
      slotStrip (std::make_unique<QFAnimatedStack>()),
      effectParameters (std::make_unique<QFEffectParameters>()),
      effectsBinding (*this, *slotStrip, *effectParameters, QFEffectsStackBinding::EmptySlotToggle::disabled)
{
    fxSwitch->fontHeightPercent = 39.2f;
    fxSwitch->knobOffColour = juce::Colour (switchKnobOffColour);

    addAndMakeVisible (*fxSwitch);
    addAndMakeVisible (*wakeUpButton);
    addAndMakeVisible (*slotStrip);
    addAndMakeVisible (*effectParameters);
    // The button covers the whole column, so it sits behind its siblings; in front it would take
    // the clicks meant for the FX switch.
    wakeUpButton->toBack();
    setOpaque (true);
    installHandlers();
}

QFLayerEffectsComponent::~QFLayerEffectsComponent()
{
    unbind();
}

void QFLayerEffectsComponent::installHandlers()
{
    // The last callback announces a change through the layer's own listener list. This column is
    // on that list while bound, so its layerChanged runs as well.
    effectsBinding.connectControls (*fxSwitch, *wakeUpButton,
                                    { [this] (int slot)
                                      { modulationManager->removeModulationsOfLayerEffect (layer->getIndex(), slot); },
                                      [this] { effectsBinding.refreshTiles(); },
                                      [this] { layer->listeners.call (&QFLayer::Listener::layerChanged); } });
}

void QFLayerEffectsComponent::bind (QFModulationManager& manager, QFLayer& newLayer)
{
    // The old layer is left before the new pointers are stored, because unbind reaches the
    // listener lists through layer and then clears both pointers.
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
    // Registering only brings later changes, so the callbacks are run by hand to show the present
    // state.
    layerChanged();
    selectedSlotChanged();
    updateColours();
}

void QFLayerEffectsComponent::unbind()
{
    // A repeated call ends here, so the destructor may follow an explicit unbind.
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

// With the layer off, the switch, the wake-up button and the effect controls are hidden. With the
// layer on and its effects off, the switch and the wake-up button show; with both on, the switch
// and the effect controls do.
void QFLayerEffectsComponent::layerChanged()
{
    if (layer == nullptr)
        return;
    const bool on = layer->enabled.getStoredTyped();
    const bool fx = layer->getEffects().isActive();
    fxSwitch->setVisible (on);
    wakeUpButton->setVisible (on && ! fx);
    effectsBinding.setVisible (on && fx);
    // Set without a notification, so that showing the state does not count as a click.
    fxSwitch->setToggleState (fx, juce::dontSendNotification);
    fxSwitch->startTimer (QFEffectsStackBinding::switchAnimationMs);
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
    // An unbound column counts as off. The picture's inset is a share of the height on all four
    // sides, 95 pixels at a height of 500.
    const bool off = layer == nullptr || ! layer->enabled.getStoredTyped() || ! layer->getEffects().isActive();
    if (off)
        if (auto* picture = QFImages::getDrawable ("fx_off"))
            picture->drawWithin (g, getLocalBounds().toFloat().reduced (h * fxOffInsetShare),
                                 juce::RectanglePlacement::centred, 1.0f);

    // The line separates this column from the next one to the right, so the last layer has none.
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
    // One pixel stays free on each side; below a width of 3 the result is 0, as w - 2 would turn
    // negative for widths 0 and 1.
    const auto innerWidth = w < 3 ? 0 : w - 2;
    slotStrip->setBounds (1, (int) (h * slotStripTopShare), innerWidth, (int) (h * slotStripHeightShare));
    const auto top = (int) (h * parametersTopShare);
    // The panel takes what is left below top, so rounding opens no gap at the bottom: a height of
    // 510 gives top 195 and a panel 315 high.
    effectParameters->setBounds (1, top, innerWidth, h - top);
    wakeUpButton->setBounds (getLocalBounds());
}
