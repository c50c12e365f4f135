/*
 * Declares the arpeggiator page as a set of widgets plus the listener roles that keep them
 * current. The listener bases are private, so outside code drives the page through bind, unbind
 * and updateColours, while changes arrive through registrations made by the constructor and by
 * bind. Widgets that exist once per layer or per lane sit in fixed arrays, indexed by the layer
 * number or by the lane's QFArpSequencerType value.
 */
#pragma once

#include "core/qfl/Animator.h"
#include "editor/QFStepperSliderLAF.h"
#include "editor/QFTextButton.h"
#include "library/QFArpsManager.h"
#include "model/QFLayer.h"
#include "panels/QFArpPatternController.h"
#include "panels/QFArpSequencer.h"
#include "panels/QFArpStepsSequencer.h"
#include "panels/QFArpTypeAndRateComponent.h"
#include "panels/QFLayerSwitchButton.h"
#include "panels/QFSaveArpPatternPanel.h"
#include "performance/QFArpEngine.h"

class QFState;

/** The arpeggiator page: edits the arpeggiator and step sequencer of the layer chosen on the page
    itself (the arps manager's current panel), which need not be the editor's selected layer. */
class QFArpPanel : public juce::Component,
                   private QFLayer::Listener,
                   private QFArpEngine::Listener,
                   private QFArpsManager::Listener,
                   private juce::Button::Listener
{
public:
    static constexpr int numLayers = QFArpsManager::numLayers;
    static constexpr int numLanes = numArpSequencerLanes;
    // Shared by the layer buttons; another radio group directly on this page would need a
    // different number.
    static constexpr int layerRadioGroup = 33;
    // Opacity of the lane buttons and the step count box while the step sequencer is off.
    static constexpr float inactiveAlpha = 0.5f;

    explicit QFArpPanel (QFArpsManager& arpsManager);
    ~QFArpPanel() override;

    // Keeps a pointer to the state, so the state must outlive the binding: call unbind before it
    // is destroyed.
    void bind (QFState& state);
    void unbind();
    void updateColours();

    /** The engine the page shows, in the bound state; null while unbound. */
    QFArpEngine* getShownEngine() const;
    /** One tick of the page's animation: playing step and row heights. */
    void animationStep();

    void paint (juce::Graphics& g) override;
    void resized() override;

    QFArpTypeAndRateComponent typeAndRate;
    // Filled by the constructor; element 0 belongs to ARP 1.
    std::array<std::unique_ptr<QFTextButton>, numLayers> layerButtons;
    std::array<std::unique_ptr<QFLayerSwitchButton>, numLayers> layerSwitches;
    QFLayerSwitchButton sequencerSwitch;
    std::array<std::unique_ptr<QFTextButton>, numLanes> laneButtons;
    std::array<std::unique_ptr<QFArpSequencer>, numLanes> rows;
    QFTextButton copyButton { juce::Colours::transparentBlack };
    QFTextButton pasteButton { juce::Colours::transparentBlack };
    // Declared before stepCountBox, which uses it, so it is destroyed after the slider.
    QFStepperSliderLAF stepCountLook;
    juce::Slider stepCountBox { juce::Slider::LinearBarVertical, juce::Slider::TextBoxAbove };
    QFArpStepsSequencer stepsSequencer;
    QFArpPatternController patternController;
    QFSaveArpPatternPanel saveDialog;

private:
    // QFLayer::Listener
    void layerChanged() override;
    // QFArpEngine::Listener; each reads the shown engine, whichever engine sent it.
    void arpActiveChanged (bool) override;
    void arpModeChanged (QFArpeggiatorMode) override;
    void arpSwingChanged (int) override;
    void arpNoteLengthChanged (QFNoteLength) override;
    // The step callbacks refresh one step of one lane; the sequence callbacks after them refresh
    // the whole lane.
    void arpStepVolumeChanged (int step) override { rowOf (QFArpSequencerType::volume).refreshStep (step); }
    void arpStepPanChanged (int step) override { rowOf (QFArpSequencerType::pan).refreshStep (step); }
    void arpStepOctIndexChanged (int step) override { rowOf (QFArpSequencerType::octave).refreshStep (step); }
    void arpStepDensityChanged (int step) override { rowOf (QFArpSequencerType::density).refreshStep (step); }
    void arpVolumeSequenceChanged() override { rowOf (QFArpSequencerType::volume).refresh(); }
    void arpPanSequenceChanged() override { rowOf (QFArpSequencerType::pan).refresh(); }
    void arpOctSequenceChanged() override { rowOf (QFArpSequencerType::octave).refresh(); }
    void arpDensitySequenceChanged() override { rowOf (QFArpSequencerType::density).refresh(); }
    void arpSequencerActiveChanged (bool) override;
    void arpSequencerLengthChanged (int) override;
    // QFArpsManager::Listener
    void arpPatternCopied() override;
    void showSaveArpPanelChanged (bool show) override;
    void currentArpEnginePanelChanged (QFArpEnginesPanels) override;
    void currentSequencerTypeChanged (QFArpSequencerType lane) override;
    // juce::Button::Listener
    void buttonClicked (juce::Button* button) override;

    void buildLayerRow (int layer);
    void buildLane (int lane);
    void buildStepCountBox();
    void connectTypeAndRate();
    void setUpSwitch (QFLayerSwitchButton& button);
    // The enum value is the array index, the same mapping buildLane uses to fill rows.
    QFArpSequencer& rowOf (QFArpSequencerType lane) { return *rows[(size_t) lane]; }
    void joinListeners (QFState& state);
    void leaveListeners();
    void layOutRows (juce::Rectangle<int> area, int x0, int width, int v, int laneHeight);

    QFArpsManager& arps;
    // Not owned, and the only mark of being bound. leaveListeners reads it, so unbind clears it
    // after that call.
    QFState* boundState = nullptr;
    // Holding a share keeps the animator alive for as long as the page exists.
    std::shared_ptr<qfl::Animator> animator;
};
