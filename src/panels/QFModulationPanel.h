/*
 * Declares the page that edits one modulation engine at a time and hosts the routing list. An
 * owner calls bind() before the controls have any effect and unbind() before the state goes away.
 * User edits travel from the controls to the selected engine, and the private listener callbacks
 * carry engine changes back to the controls.
 */
#pragma once

#include "editor/QFBoxSliderWithArrows.h"
#include "editor/QFComboBoxLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFStepperSliderLAF.h"
#include "editor/QFTextButton.h"
#include "model/QFState.h"
#include "panels/QFInfinityComponent.h"
#include "panels/QFModulationList.h"
#include "panels/QFModulationMotionSelector.h"
#include "panels/QFModulationShapeSelector.h"
#include "panels/QFModulationWaveformComponent.h"
#include "panels/QFOutlineButton.h"
#include "panels/QFRetriggerButton.h"
#include "performance/QFModulationEngine.h"

#include <array>
#include <memory>

class QFState;

/** The modulation page: edits the state's selected modulation engine (shape, motion, rate, sync,
    retrigger, bypass, the step sequence and its infinity mode) and lists the state's routings. */
class QFModulationPanel : public juce::Component, private QFModulationEngine::Listener
{
public:
    class QFLFOEngineSelectorButton : public juce::Button
    {
    public:
        explicit QFLFOEngineSelectorButton (int engine);
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    /* Differs from the motion selector's group 23, so the two sets stay independent. */
    static constexpr int engineRadioGroup = 32;

    QFModulationPanel();
    ~QFModulationPanel() override;

    void bind (QFState& newState);
    void unbind();
    /* Refreshes the controls from the selected engine; does nothing while unbound. */
    void updateView();
    /* Installs the control handlers. bind() calls it, and calling it again just replaces them. */
    void userChanges();

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::array<std::unique_ptr<QFLFOEngineSelectorButton>, QFState::numEngines> engineButtons;
    std::unique_ptr<QFModulationShapeSelector> shapeSelector;
    /* Both look-and-feels are declared before the controls that use them, so they are destroyed
       after those controls. */
    std::unique_ptr<QFComboBoxLAF> rateBoxLookAndFeel;
    std::unique_ptr<QFStepperSliderLAF> frequencyBoxLookAndFeel;
    std::unique_ptr<QFOutlineButton> syncButton;
    std::unique_ptr<QFRetriggerButton> retriggerButton;
    std::unique_ptr<QFOutlineButton> bypassButton;
    std::unique_ptr<juce::ComboBox> rateBox;
    std::unique_ptr<juce::Slider> frequencyBox;
    std::unique_ptr<QFBoxSliderWithArrows> stepsBox;
    std::unique_ptr<QFInfinityComponent> infinity;
    std::unique_ptr<QFDrawableButton> diceButton, resetButton;
    std::unique_ptr<QFModulationWaveformComponent> waveform;
    std::unique_ptr<QFModulationList> modulationList;
    std::unique_ptr<QFTextButton> resetAllButton, clearAllButton;
    std::unique_ptr<QFModulationMotionSelector> motionSelector;

private:
    /* Valid only while a state is bound. */
    QFModulationEngine& engine() const;
    /* True when the sender is the engine on display; callbacks use it to skip the others. */
    bool isSelected (const QFModulationEngine& sender) const;
    /* Selects the engine and rebinds the page once the click handler has returned. */
    void engineClicked (int index);
    /** Runs an engine edit after an undo step. */
    void installEdit (juce::Button& button, std::function<void (QFModulationEngine&)> edit);
    /* Takes the engine's sync setting; what is shown also depends on running as a plugin. */
    void showSync (bool on);
    void showSequenceControls();
    void buildChildren();
    /* Relies on the motion selector and bypass button already having their bounds. */
    void layOutControlGrid();

    /* These callbacks only update the display and record no undo steps. */
    void engineShapeTypeChanged (QFModulationEngine&, QFModulationShapeTypes) override;
    void engineSyncActiveChanged (QFModulationEngine&, bool) override;
    void engineLoopLengthRateChanged (QFModulationEngine&, QFLoopLength) override;
    void engineFrequencyChanged (QFModulationEngine&, float) override;
    void engineRetriggerActiveChanged (QFModulationEngine&, bool) override;
    void engineMotionChanged (QFModulationEngine&, QFModulationMotion) override;
    void engineSequenceChanged (QFModulationEngine&) override;
    void engineStateLoaded (QFModulationEngine&) override;
    void engineBypassAllActiveChanged (QFModulationEngine&, bool) override;
    void engineInfinityActiveChanged (QFModulationEngine&, bool) override;
    void engineInfinityCounterChanged (QFModulationEngine&, juce::uint8) override;

    /* Not owned; null while unbound, which the handlers test before using an engine. */
    QFState* state = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFModulationPanel)
};
