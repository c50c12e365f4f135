#pragma once

#include "editor/QFDotSliderWithTransparntBackgroundLAF.h"
#include "editor/QFSlider.h"
#include "editor/QFTextButton.h"
#include "effects/QFEffectsStack.h"
#include "model/QFState.h"
#include "panels/QFAnimatedStack.h"
#include "panels/QFEffectParameters.h"
#include "panels/QFEffectsStackBinding.h"
#include "panels/QFSwitchButton.h"
#include "soundeditor/QFMeterMaster.h"

#include <memory>

class QFManager;

/** The master page: the master effects stack with its FX switch, slot tiles and parameter panel,
    and the master volume with its meter. The volume slider shares the master stack's volume with
    the home page: an edit records an undo step when it starts (a double-click or Alt-click reset
    too) and tells the state's listeners when it ends. The controls' handlers are installed once
    and act on the bound state, so a rebind never replaces a handler while it runs. Message thread
    only. */
class QFMasterPanel : public juce::Component, public QFState::Listener, public QFEffectsStack::Listener
{
public:
    static constexpr double volumeResetValue = 0.85;
    static constexpr double volumeInterval = 0.001;
    static constexpr int masterLayerIndex = -1;

    explicit QFMasterPanel (QFManager& manager);
    ~QFMasterPanel() override;

    void bind (QFState& state);
    void unbind();
    QFState* getState() const noexcept { return state; }

    void masterVolumeChanged() override;
    void selectedSlotChanged() override;
    void effectsChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    QFDotSliderWithTransparntBackgroundLAF sliderLookAndFeel;
    std::unique_ptr<QFSlider> masterVolumeSlider;
    std::unique_ptr<QFMeterMaster> masterMeter;
    std::unique_ptr<QFSwitchButton> fxSwitch;
    std::unique_ptr<QFEffectParameters> effectParameters;
    std::unique_ptr<QFTextButton> wakeUpButton;
    std::unique_ptr<QFAnimatedStack> slotStrip;

private:
    void installHandlers();
    void refreshView();
    QFEffectsStack* stack() const { return state != nullptr ? &state->getMasterEffects() : nullptr; }

    QFEffectsStackBinding effectsBinding;
    QFManager& manager;
    QFState* state = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFMasterPanel)
};
