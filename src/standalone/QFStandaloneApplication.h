/*
 * Keeps the program's window alive from initialise() to shutdown().
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The stand-alone program: one processor with its editor on an audio device. */
class QFStandaloneApplication : public juce::JUCEApplication
{
public:
    QFStandaloneApplication();
    /* Defined in the source file, where MainWindow is a complete type, because std::unique_ptr
       needs that to delete it. */
    ~QFStandaloneApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    class MainWindow;
    std::unique_ptr<MainWindow> mainWindow;
};
