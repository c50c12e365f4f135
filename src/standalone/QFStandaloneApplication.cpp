/*
 * Runs the instrument in a native window that owns the processor, its editor and the audio device.
 * Construction goes from processor to device to editor. Destruction starts by removing the audio
 * callback, so the device's thread has let go of the processor before it is deleted.
 */
#include "standalone/QFStandaloneApplication.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

class QFStandaloneApplication::MainWindow : public juce::DocumentWindow
{
public:
    MainWindow()
        : juce::DocumentWindow ("Plinkmoor", juce::Colour (0xff1c1c23), juce::DocumentWindow::allButtons)
    {
        processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
        processor->enableAllBuses();
        // Counts down to bus 1 and leaves the main output on: with three output buses it disables
        // 2, then 1.
        for (int bus = processor->getBusCount (false) - 1; bus > 0; --bus)
            processor->getBus (false, bus)->enable (false);
        // Provisional values: the player prepares the processor again with the device's own rate
        // and block size when a device starts.
        processor->setPlayConfigDetails (0, 2, 44100.0, 512);
        processor->prepareToPlay (44100.0, 512);

        deviceManager.initialise (0, processor->getMainBusNumOutputChannels(), nullptr, true);
        player.setProcessor (processor.get());
        deviceManager.addAudioCallback (&player);

        setUsingNativeTitleBar (true);
        editor.reset (processor->createEditorIfNeeded());
        setContentNonOwned (editor.get(), true);
        setResizable (false, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    ~MainWindow() override
    {
        deviceManager.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        clearContentComponent();
        // The processor keeps a pointer to its active editor, so it must hear of the deletion
        // first and outlive the editor.
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }

private:
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

QFStandaloneApplication::QFStandaloneApplication() = default;
QFStandaloneApplication::~QFStandaloneApplication() = default;

const juce::String QFStandaloneApplication::getApplicationName() { return "Plinkmoor"; }
const juce::String QFStandaloneApplication::getApplicationVersion() { return "1.3.5"; }
bool QFStandaloneApplication::moreThanOneInstanceAllowed() { return true; }

void QFStandaloneApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow>();
}

void QFStandaloneApplication::shutdown()
{
    mainWindow.reset();
}

void QFStandaloneApplication::systemRequestedQuit()
{
    // Only asks the message loop to end; shutdown() deletes the window later, not inside its own
    // close-button callback.
    quit();
}
