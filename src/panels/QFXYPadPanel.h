#pragma once

#include "editor/QFComboBoxLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFHorizontalSliderLAF.h"
#include "editor/QFSlider.h"
#include "editor/QFStepperSliderLAF.h"
#include "panels/QFLabelLAF.h"
#include "panels/QFSwitchButton.h"
#include "panels/QFXYPadComponent.h"

#include <array>

class QFManager;

/** The XY pad page: the pad on or off ("VECTOR"), the layers taking part, the pad view and the
    automatic movement (on or off, shape, free rate in Hz or synced loop length, "SHAPE AMP").
    Handlers call the engine's setters; the controls follow the engine's notifications. Tempo
    sync exists only in the plug-ins. Message thread only. */
class QFXYPadPanel : public juce::Component, public QFXYPadEngine::Listener
{
public:
    /** The layer toggles: a dark disc with a white dot while on, and the layer number. */
    class LayerToggleLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    };

    static constexpr int numShapes = 8;
    static constexpr int shapeRadioGroup = 19;
    static constexpr int switchAnimationMs = 8;
    static constexpr float dimmedAlpha = 0.5f;
    static inline const juce::Colour shapeOnFill { 0xff555369 };
    static inline const juce::Colour rateBoxColour { 0xff474558 };

    explicit QFXYPadPanel (QFManager& manager);
    ~QFXYPadPanel() override;

    void bind (QFXYPadEngine& engine);
    void unbind();
    void updateView();

    void paint (juce::Graphics& g) override;
    void resized() override;

    void xyActiveChanged (bool active) override;
    void xyMovementActiveChanged (bool moving) override;
    void xyMovementSyncActiveChanged (bool synced) override;
    void xyMovementShapeChanged (QFMovementShapes shape) override;
    void xyMovementFrequencyChanged (float hz) override;
    void xyMovementLoopLengthRateChanged (QFLoopLength rate) override;
    void xyMovementShapeAmplitudChanged (float amount) override;
    void xyLayersEnabledChanged() override;

    QFManager& manager;
    QFXYPadEngine* engine = nullptr;
    QFSwitchButton padSwitch;
    QFXYPadComponent padView;
    QFSwitchButton movementSwitch;
    QFSwitchButton syncSwitch;
    QFComboBoxLAF loopLengthLookAndFeel;
    QFStepperSliderLAF frequencyLookAndFeel;
    juce::ComboBox loopLengthBox;
    juce::Slider frequencySlider;
    QFHorizontalSliderLAF amplitudeLookAndFeel;
    QFSlider amplitudeSlider { "SHAPE AMP", false };
    LayerToggleLAF layerToggleLookAndFeel;
    std::array<juce::ToggleButton, QFXYPadEngine::numLayers> layerToggles;
    std::array<std::unique_ptr<QFDrawableButton>, numShapes> shapeButtons;
    QFLabelLAF labelLookAndFeel;
    juce::Label movementLabel { {}, "MOVEMENT" };
    juce::Label syncLabel { {}, "SYNC" };

private:
    void setUpSwitches();
    void setUpRateControls();
    void setUpAmplitudeSlider();
    void setUpLayerToggles();
    void setUpShapeButtons();
    void setUpLabels();
    void addChildren();
    void installHandlers();
    void shapeClicked (int shape);
    void layerToggleClicked (int layer);
    void refreshMovementControls();
    static void showState (QFSwitchButton& button, bool on);
    void layOutLayerToggles();
    void layOutShapeButtons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFXYPadPanel)
};
