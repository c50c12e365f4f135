#pragma once

#include "editor/QFBoxSliderWithTitle.h"
#include "editor/QFComboBoxLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFFontSizeSelector.h"
#include "editor/QFTextButton.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

class QFManager;

/** The settings overlay of the editor: the instance's MIDI settings (MPE, input channel, the
    per-layer MIDI outputs, the pitch-bend depths), the process-wide text size and cache settings,
    the sample library location, the mapped-range switch and "INIT STATE".

    The stand-alone program's panel also offers the audio output device and the system's MIDI
    inputs, once the holder hands it its device manager; a plug-in's panel offers the plug-in MIDI
    output instead. Every control is loaded from its owner and follows it through the listener
    callbacks: the panel keeps no settings of its own. */
class QFSettingsPanel : public juce::Component,
                        private QFMidiManager::Listener,
                        private juce::ComboBox::Listener,
                        private QFEditorState::Listener
{
public:
    static constexpr int minDepth = QFMidiManager::minPitchBendDepth;
    static constexpr int maxDepth = QFMidiManager::maxPitchBendDepth;
    /** Ids of the audio device combo: each device type starts a block of at least this many. */
    static constexpr int idsPerDeviceType = 48;
    static constexpr int preloadStep = 8;
    static constexpr int readCacheStep = 32;

    /** Rows of the MIDI inputs list: the MIDI manager's inputs, lit while enabled in the device
        manager; a click enables or disables one. */
    class MidiInputsListModel : public juce::ListBoxModel
    {
    public:
        explicit MidiInputsListModel (QFSettingsPanel& panel);
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& event) override;

    private:
        QFSettingsPanel& panel;
    };

    /** One layer's MIDI output: a device combo and a channel combo. */
    class MidiOutputsListItem : public juce::Component
    {
    public:
        MidiOutputsListItem();
        ~MidiOutputsListItem() override;
        void resized() override;

        QFComboBoxLAF look;
        juce::ComboBox deviceCombo;
        juce::ComboBox channelCombo;
    };

    /** Four rows, one per layer. */
    class MidiOutputsListModel : public juce::ListBoxModel
    {
    public:
        explicit MidiOutputsListModel (QFSettingsPanel& panel);
        int getNumRows() override { return QFMidiManager::numLayers; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    private:
        void fillDeviceCombo (juce::ComboBox& combo, int row);

        QFSettingsPanel& panel;
    };

    /** The stand-alone form when the program runs as the stand-alone application. */
    explicit QFSettingsPanel (QFManager& manager);
    ~QFSettingsPanel() override;

    /** Stand-alone: the holder's device manager and the callback that takes the enabled MIDI
        inputs' messages. Null leaves the device rows empty. */
    void setDeviceManager (juce::AudioDeviceManager* manager, juce::MidiInputCallback* midiInputCallback);
    /** Stand-alone: rebuilds the audio device combo from the device manager's types and devices;
        nothing without a device manager. The editor calls it when the overlay opens. */
    void updateAudioDeviceList();

    bool isStandalone() const noexcept { return standalone; }

    QFTextButton& getMpeToggle() noexcept { return mpeToggle; }
    juce::ComboBox& getInputChannelCombo() noexcept { return inputChannelCombo; }
    juce::ComboBox& getPluginOutputCombo() noexcept { return pluginOutputCombo; }
    juce::ComboBox& getAudioDeviceCombo() noexcept { return audioDeviceCombo; }
    juce::ListBox& getMidiInputsList() noexcept { return midiInputsList; }
    juce::ListBox& getMidiOutputsList() noexcept { return midiOutputsList; }
    QFBoxSliderWithTitle& getMpeDepthBox() noexcept { return mpeDepthBox; }
    QFBoxSliderWithTitle& getMasterDepthBox() noexcept { return masterDepthBox; }
    juce::TextEditor& getLocationField() noexcept { return locationField; }
    QFTextButton& getChooseButton() noexcept { return chooseButton; }
    QFDrawableButton& getResetButton() noexcept { return resetButton; }
    QFFontSizeSelector& getFontSizeSelector() noexcept { return fontSizeSelector; }
    QFBoxSliderWithTitle& getPreloadBox() noexcept { return preloadBox; }
    QFBoxSliderWithTitle& getReadCacheBox() noexcept { return readCacheBox; }
    QFBoxSliderWithTitle& getThreadsBox() noexcept { return threadsBox; }
    QFTextButton& getMapLinesToggle() noexcept { return mapLinesToggle; }
    QFTextButton& getInitButton() noexcept { return initButton; }

    /** What the folder chooser's answer does: an existing local folder becomes the library's new
        place (after the library asks); anything else is reported and changes nothing. */
    void libraryFolderChosen (const juce::URL& chosen);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // Building, in the order the controls are made.
    void setUpComboLooks();
    void setUpToggle (QFTextButton& toggle);
    void setUpMpeToggle();
    void setUpInputChannelCombo();
    void setUpStandaloneControls();
    void setUpPluginOutputCombo();
    void setUpDepthBoxes();
    using DepthSetter = void (QFMidiManager::*) (int);
    void setUpDepthBox (QFBoxSliderWithTitle& box, int depth, DepthSetter setter);
    void setUpLocationRow();
    void setUpCachingBoxes();
    void setUpMapLinesAndInit();

    // Control actions.
    void mpeClicked();
    void setToggleCaption (QFTextButton& toggle);
    void outputRowChanged (juce::ComboBox& combo);
    void audioDeviceChosen();
    void chooseLibraryFolder();
    void applyPreloadBuffers();
    void applyReadCacheSize();
    void applyReadCacheThreads();
    void refreshMidiInputs();

    void comboBoxChanged (juce::ComboBox* combo) override;
    void mpePitchBendDepthChanged (const int& depth) override;
    void globalPitchBendDepthChanged (const int& depth) override;
    void midiInputsChanged() override;
    void midiOutputsChanged() override;
    void midiOutputRoutingChanged() override;
    void mapLinesChanged (bool on) override;

    // Layout and painting.
    void layOutLocationRow (juce::Rectangle<int> row);
    void layOutCachingRow (juce::Rectangle<int> row);
    void paintNoMidiInputs (juce::Graphics& g);
    void paintHeadings (juce::Graphics& g);
    void paintHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> control);

    MidiInputsListModel inputsModel { *this };
    MidiOutputsListModel outputsModel { *this };
    QFManager& manager;
    QFMidiManager& midiManager;
    const bool standalone;
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::MidiInputCallback* midiInputCallback = nullptr;
    QFComboBoxLAF comboLook;
    QFComboBoxLAF deviceComboLook;
    juce::ComboBox audioDeviceCombo;
    QFTextButton mpeToggle { juce::Colours::transparentBlack };
    juce::ComboBox inputChannelCombo;
    juce::ComboBox pluginOutputCombo;
    juce::ListBox midiInputsList { "midiInputs" };
    juce::ListBox midiOutputsList { "midiOutputs" };
    QFBoxSliderWithTitle mpeDepthBox { "MPE" };
    QFBoxSliderWithTitle masterDepthBox { "MASTER" };
    juce::TextEditor locationField;
    QFTextButton chooseButton { juce::Colours::transparentBlack };
    QFDrawableButton resetButton { juce::Colours::transparentBlack };
    std::unique_ptr<juce::FileChooser> folderChooser;
    QFFontSizeSelector fontSizeSelector;
    QFBoxSliderWithTitle preloadBox { "PRELOAD BUFFERS" };
    QFBoxSliderWithTitle readCacheBox { "READ\nCACHE" };
    QFBoxSliderWithTitle threadsBox { "THREADS" };
    QFTextButton mapLinesToggle { juce::Colours::transparentBlack };
    QFTextButton initButton { juce::Colours::transparentBlack };
    /** The audio device types in combo order, with the first id of each one's block. */
    juce::StringArray deviceTypeNames;
    juce::Array<int> deviceTypeFirstIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSettingsPanel)
};
