#pragma once

#include "editor/QFTextButton.h"
#include "effects/QFEffectsStack.h"
#include "model/QFLayer.h"
#include "panels/QFAnimatedStack.h"
#include "panels/QFEffectParameters.h"
#include "panels/QFEffectsStackBinding.h"
#include "panels/QFSwitchButton.h"

#include "core/QFColours.h"
#include <memory>

class QFModulationManager;

/** One layer's column of the effects page: the layer's FX switch, its four effect slot tiles and
    the parameter panel of the selected slot. It turns the tiles' controls into edits of the
    layer's effects stack, keeps the modulation routing in step with slot changes and follows the
    stack's and the layer's notifications. The controls' handlers are installed once and act on
    the bound layer, so a rebind never replaces a handler while it runs. Message thread only. */
class QFLayerEffectsComponent : public juce::Component, public QFLayer::Listener, public QFEffectsStack::Listener
{
public:
    static inline const juce::Colour switchKnobOffColour = QFColours::outline;
    static constexpr juce::uint32 separatorColour = 0xff18181f;

    QFLayerEffectsComponent();
    ~QFLayerEffectsComponent() override;

    void bind (QFModulationManager& modulationManager, QFLayer& layer);
    void unbind();
    QFLayer* getLayer() const noexcept { return layer; }
    void updateColours();

    void layerChanged() override;
    void selectedSlotChanged() override;
    void effectsChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<QFSwitchButton> fxSwitch;
    std::unique_ptr<QFTextButton> wakeUpButton;
    std::unique_ptr<QFAnimatedStack> slotStrip;
    std::unique_ptr<QFEffectParameters> effectParameters;

private:
    void installHandlers();

    QFEffectsStackBinding effectsBinding;
    QFModulationManager* modulationManager = nullptr;
    QFLayer* layer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLayerEffectsComponent)
};
