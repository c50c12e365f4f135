#pragma once

#include "editor/QFBoxSliderWithTitle.h"
#include "editor/QFComboBoxLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"
#include "model/QFLayer.h"
#include "model/QFLayerSoundListOperations.h"
#include "session/QFEditorState.h"
#include "soundeditor/QFLoopPositionBoxSlider.h"
#include "soundeditor/QFRangeSlidersBox.h"
#include "soundeditor/QFScrollAndRangeBar.h"
#include "soundeditor/QFThumbnailComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class QFManager;
class QFSamplerSound;

namespace qfl
{
class Animator;
}

/** The lower pane of the sounds-editor page: the waveform with its zoom bar and the settings of
    the first selected sound of one layer, the layer's round-robin layers and the sample layers of
    the selected sound. Every value shown is read from the layer in updateView; every edit goes
    through the layer's sound-list operations, which tell the editor to refresh.
    Message thread only. */
class QFSoundEditor : public juce::Component,
                      public QFLayer::Listener,
                      public QFLayerSoundListOperations::Listener,
                      public QFEditorState::Listener,
                      public QFScrollAndRangeBar::Listener
{
public:
    /** A round-robin or sample button held this long removes its layer instead of selecting it. */
    static constexpr int removeHoldMs = 1500;
    static constexpr int blinkSteps = 20;
    static constexpr const char* sampleChooserTitle = "PLEASE SELECT A SAMPLE...";
    static constexpr const char* repitchTooLongTooltip = "Available for samples up to 60 seconds";

    explicit QFSoundEditor (QFManager& manager);
    ~QFSoundEditor() override;

    void bind (QFLayer& layer);
    void unbind();
    QFLayer* getLayer() const noexcept { return layer; }
    void updateView();

    /** The release of round-robin button i after a press of pressMs milliseconds. */
    void roundRobinButtonReleased (int index, juce::int64 pressMs);
    /** The release of sample button j of sound after a press of pressMs milliseconds. */
    void sampleButtonReleased (int index, QFSamplerSound* sound, juce::int64 pressMs);
    /** The file picked in the sample chooser: a file that does not open as audio is refused with
        a message and changes nothing. */
    void addChosenSample (const juce::File& file);
    void zoomIn();
    void zoomOut();

    void groupChanged() override {}
    void layerChanged() override;
    void soundListChanged() override;
    void blinkRoundRobinLayer (int index) override;
    void blinkSampleRoundRobinLayer (int index) override;
    void blinkBPMSelector() override;

    void selectionChanged() override;
    void soundsChanged() override;
    void mappingChanged() override;

    void currentPanelChanged (QFEditorPanel panel) override;

    void minChanged (QFScrollAndRangeBar* bar, float value) override;
    void maxChanged (QFScrollAndRangeBar* bar, float value) override;
    void rangeChanged (QFScrollAndRangeBar* bar, float low, float high) override;

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Pan value text: "C", "R25", "L25"; and back. */
    static juce::String panText (double value);
    static double panValue (const juce::String& text);

private:
    QFManager& manager;
    QFLayer* layer = nullptr;

    QFComboBoxLAF roundRobinComboLook;
    QFComboBoxLAF speedComboLook;

public:
    QFThumbnailComponent waveform;
    QFScrollAndRangeBar zoomBar;
    QFTextButton loopButton { juce::Colours::transparentBlack };
    QFTextButton pingPongButton { juce::Colours::transparentBlack };
    QFTextButton reverseButton { juce::Colours::transparentBlack };
    QFTextButton applyToGroupButton { juce::Colours::transparentBlack };
    QFDrawableButton groupIcon { juce::Colours::transparentBlack };
    QFTextButton zoomInButton { juce::Colours::transparentBlack };
    QFTextButton zoomOutButton { juce::Colours::transparentBlack };
    std::vector<std::unique_ptr<QFTextButton>> roundRobinButtons;
    juce::ComboBox roundRobinModeBox;
    std::vector<std::unique_ptr<QFTextButton>> sampleButtons;
    juce::ComboBox sampleRoundRobinModeBox;
    std::unique_ptr<juce::FileChooser> fileChooser;
    QFBoxSliderWithTitle sampleStartBox { "SAMPLE START" };
    QFBoxSliderWithTitle sampleEndBox { "SAMPLE END" };
    QFLoopPositionBoxSlider startLoopBox { "START LOOP" };
    QFLoopPositionBoxSlider endLoopBox { "END LOOP" };
    QFBoxSliderWithTitle crossfadeBox { "X-FADE" };
    QFBoxSliderWithTitle fadeInBox { "FADE IN" };
    QFBoxSliderWithTitle fadeOutBox { "FADE OUT" };
    QFBoxSliderWithTitle volumeBox { "VOLUME" };
    QFBoxSliderWithTitle tuneBox { "TUNE" };
    QFBoxSliderWithTitle panBox { "PAN" };
    QFTextButton syncButton { juce::Colours::transparentBlack };
    QFTextButton legacyButton { juce::Colours::transparentBlack };
    QFTextButton repitchButton { juce::Colours::transparentBlack };
    juce::ComboBox speedBox;
    QFBoxSliderWithTitle bpmBox { "BPM" };
    QFTextButton formantAButton { juce::Colours::transparentBlack };
    QFTextButton formantBButton { juce::Colours::transparentBlack };
    QFRangeSlidersBox velocityBox { "VELOCITY" };
    juce::Label fileNameLabel;

private:
    std::shared_ptr<qfl::Animator> animator;

    void buildControls();
    void styleToggle (QFTextButton& button, const juce::String& text, juce::Colour fillOn, juce::Colour textOn);
    void styleValueBox (QFBoxSliderWithTitle& box, double low, double high, double step, const juce::String& suffix);
    void userChanges();
    void installSliderHandlers();
    void installButtonHandlers();
    void installBoxHandlers();
    void onSliderEdit (juce::Slider& slider, std::function<void (QFLayerSoundListOperations&, double)> action);
    void onButtonEdit (juce::Button& button, std::function<void (QFLayerSoundListOperations&, bool)> action);
    void openSampleChooser();
    void refuseSample (const juce::String& name);

    void leaveLayer();
    void refreshWaveform();
    std::unique_ptr<QFTextButton> makeLayerButton (int index, int count, bool on);
    void rebuildRoundRobinButtons();
    void rebuildSampleButtons();
    void showSound (QFSamplerSound& sound);
    void showRepitch (QFSamplerSound& sound);
    void showNoSound();
    void showEmptyValues();
    void animateLayerButton (QFTextButton& button);

    void layoutBottomRow (int w, int h);
    void layoutLayerRows (int w, juce::Rectangle<int> apply);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSoundEditor)
};
