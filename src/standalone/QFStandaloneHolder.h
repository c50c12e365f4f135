#pragma once

#include "standalone/QFAudioThreadPriority.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class QFProcessor;
class QFEditor;
class QFManager;
class QFPlayhead;

/** What a plug-in host is to the modules, for the stand-alone program: the processor made by the
    factory, its editor, the audio device and MIDI inputs, and the program's own small state file
    "state.qfx" (editor size, audio device, MIDI settings; never the sound set-up). */
class QFStandaloneHolder : public juce::AudioIODeviceCallback
{
public:
    static constexpr const char* stateFileName = "state.qfx";
    static constexpr const char* defaultDeviceName = "DeviceDefault";

    /** Until a device starts, the processor runs at these settings. */
    static constexpr double initialSampleRate = 44100.0;
    static constexpr int initialBlockSize = 512;

    static constexpr int defaultEditorWidth = 1024;
    static constexpr int defaultEditorHeight = 768;
    /** Stored editor sizes outside this range are not used: no screen needs them. */
    static constexpr int minEditorSize = 256;
    static constexpr int maxEditorSize = 16384;

    /** Builds everything with the state file in the per-user data folder. */
    QFStandaloneHolder();
    /** Builds everything with the given state file. */
    explicit QFStandaloneHolder (const juce::File& stateFile);
    ~QFStandaloneHolder() override;

    /** Message thread. Reads the state file; a missing, damaged, foreign or hostile one (not a
        regular file, far too large, with a DOCTYPE or nested too deeply) changes nothing. */
    void loadState();
    /** Message thread. Writes the state file through a temporary sibling that is then renamed over
        it, so a failed write keeps the old file; a failure to write is ignored. Something other
        than a regular file in the file's place is left alone and nothing is written. */
    void saveState();

    QFProcessor& getProcessor() noexcept { return *processor; }
    QFEditor& getEditor() noexcept { return *editor; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::AudioProcessorPlayer& getPlayer() noexcept { return player; }
    const juce::File& getStateFile() const noexcept { return stateFile; }
    const QFAudioThreadPriority& getAudioThreadPriority() const noexcept { return audioThreadPriority; }

    /** "state.qfx" in the per-user data folder (which the environment variable
        PLINKMOOR_DATA_DIR replaces when set). */
    static juce::File getDefaultStateFile();

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

private:
    static std::unique_ptr<QFProcessor> createProcessor();
    void prepareProcessorBuses();
    void openAudioDevice (const juce::String& preferredDeviceName);
    void createEditor();

    std::unique_ptr<juce::XmlElement> readStateXml() const;
    void restoreEditorSize (const juce::XmlElement& root);
    void restoreSettings (const juce::XmlElement& settings);
    void enableMidiInputs (const juce::XmlElement& midiInputs);

    juce::File getTemporaryStateFile() const;
    bool writeStateTo (const juce::File& destination);
    std::unique_ptr<juce::XmlElement> createStateXml();
    void addEnabledMidiInputs (juce::XmlElement& midiInputs) const;
    juce::String getOpenDeviceName() const;
    juce::Rectangle<int> getEditorBounds() const;

    std::unique_ptr<QFProcessor> processor;
    std::unique_ptr<QFEditor> editor;
    QFManager& manager;
    QFPlayhead& playhead;
    QFAudioThreadPriority audioThreadPriority;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::File stateFile;

    // Stands in for the editor state's bounds: restored from the file before the editor exists.

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFStandaloneHolder)
};
