#pragma once

#include "standalone/QFStandaloneWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QFQuitSignalWatcher;

/** The stand-alone program: one instance of the instrument in its own window. */
class QFStandaloneApp : public juce::JUCEApplication
{
public:
    /** Delay before a quit is tried again once the open dialogs have been dismissed. */
    static constexpr int quitRetryDelayMs = 100;

    QFStandaloneApp();
    ~QFStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** Dismisses every open modal dialog from the top, each with result 0, and tries again
        shortly after; quits once none is open. */
    void systemRequestedQuit() override;

    void suspended() override;
    void resumed() override;
    void unhandledException (const std::exception*, const juce::String& sourceFilename, int lineNumber) override;
    void memoryWarningReceived() override;
    bool backButtonPressed() override;

    /** Dismisses every open modal component, topmost first, with result 0; false when none was open. */
    static bool dismissModalComponents();

private:
    std::unique_ptr<QFStandaloneWindow> mainWindow;
    std::unique_ptr<QFQuitSignalWatcher> quitSignalWatcher;
};
