#pragma once

#include "editor/QFDotSliderWithTransparntBackgroundLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFDrawableButtonWithAlpha.h"
#include "editor/QFSlider.h"
#include "editor/QFStepperSliderLAF.h"
#include "model/QFState.h"
#include "session/QFEditorState.h"
#include "soundeditor/QFMeterMaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QFManager;

/** The home page, shown when no page is chosen and the browser is hidden: the product icon (the
    information overlay's toggle), the settings overlay's toggle, undo and redo, the master volume
    with the stereo master meter and, in the stand-alone program only, the tempo field. It paints
    nothing and takes no clicks on its empty area. Message thread only. */
class QFMainPanel : public juce::Component, public QFState::Listener, public QFEditorState::Listener
{
public:
    static constexpr double volumeDoubleClickValue = 0.85;
    static constexpr double volumeInterval = 0.001;
    static constexpr float settingsOffAlpha = 0.3f;
    static constexpr float iconWidthPercent = 18.938f;
    static constexpr float iconTopPercent = 1.85f;
    static constexpr float iconHeightPercent = 11.0f;
    static constexpr double minimumTempo = 60.0;
    static constexpr double maximumTempo = 240.0;
    static constexpr float tempoFontPercent = 65.0f;

    explicit QFMainPanel (QFManager& manager);
    ~QFMainPanel() override;

    /** Shows the state's master volume and lets the slider write it. */
    void bind (QFState& state);
    /** Forgets the state; the slider then writes nothing. */
    void unbind();

    void masterVolumeChanged() override;
    void extraPanelChanged (QFExtraPanel panel) override;
    void resized() override;

    /** The slider value of a state's master volume: lo + v (hi - lo). */
    static double masterVolumeOf (QFState& state);

    QFManager* manager;
    QFState* state = nullptr;
    std::unique_ptr<QFDrawableButton> settingsButton;
    std::unique_ptr<QFDrawableButton> infoButton;
    std::unique_ptr<QFMeterMaster> masterMeter;
    QFDotSliderWithTransparntBackgroundLAF volumeLookAndFeel;
    std::unique_ptr<QFSlider> masterVolumeSlider;
    std::unique_ptr<QFDrawableButtonWithAlpha> redoButton;
    std::unique_ptr<QFDrawableButtonWithAlpha> undoButton;
    QFStepperSliderLAF tempoLookAndFeel;
    /** Only in the stand-alone program. */
    std::unique_ptr<juce::Slider> tempoSlider;

private:
    std::unique_ptr<QFDrawableButton> makeToggle (const char* image, int insetPercent);
    std::unique_ptr<QFDrawableButtonWithAlpha> makeHistoryButton (const char* image, const juce::KeyPress& shortcut);
    void buildVolumeSlider();
    void buildTempoSlider();
    void installButtonHandlers();
    void installVolumeHandlers();
    /** The overlay's toggle was clicked: opens it, or closes whatever overlay is open. */
    void toggleOverlay (const juce::Button& button, QFExtraPanel overlay);
    void showMasterVolume();
    void setMasterVolume (double sliderValue);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFMainPanel)
};
