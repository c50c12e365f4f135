#include "standalone/QFStandaloneApp.h"

#include "core/QFProductIdentity.h"
#include "library/QFLibraryManager.h"
#include "processor/QFProcessor.h"
#include "standalone/QFQuitSignalWatcher.h"

QFStandaloneApp::QFStandaloneApp() = default;
QFStandaloneApp::~QFStandaloneApp() = default;

const juce::String QFStandaloneApp::getApplicationName()
{
    return QFProductIdentity::name;
}
const juce::String QFStandaloneApp::getApplicationVersion()
{
    return QFManager::productVersion;
}
bool QFStandaloneApp::moreThanOneInstanceAllowed()
{
    return true;
}

void QFStandaloneApp::initialise (const juce::String&)
{
    // Watched from before the window shows, so a request never finds the program unprepared;
    // it is handled once the message loop runs.
    quitSignalWatcher = std::make_unique<QFQuitSignalWatcher> ([this] { systemRequestedQuit(); });
    mainWindow = std::make_unique<QFStandaloneWindow>();
}

void QFStandaloneApp::shutdown()
{
    quitSignalWatcher.reset();

    if (mainWindow != nullptr)
        mainWindow->getHolder().saveState();

    mainWindow.reset();
}

void QFStandaloneApp::anotherInstanceStarted (const juce::String&) {}

void QFStandaloneApp::systemRequestedQuit()
{
    if (! dismissModalComponents())
    {
        quit();
        return;
    }

    // The dismissed dialogs close asynchronously; quit once they are gone.
    juce::Timer::callAfterDelay (quitRetryDelayMs,
                                 []
                                 {
                                     if (auto* app = juce::JUCEApplicationBase::getInstance())
                                         app->systemRequestedQuit();
                                 });
}

bool QFStandaloneApp::dismissModalComponents()
{
    auto& modalManager = *juce::ModalComponentManager::getInstance();

    // Index 0 is the topmost; a dismissed dialog's callback may delete the ones below it.
    juce::Array<juce::Component::SafePointer<juce::Component>> openDialogs;
    for (int i = 0; i < modalManager.getNumModalComponents(); ++i)
        openDialogs.add (modalManager.getModalComponent (i));

    for (auto& dialog : openDialogs)
        if (dialog != nullptr)
            dialog->exitModalState (0);

    return ! openDialogs.isEmpty();
}

void QFStandaloneApp::suspended() {}

void QFStandaloneApp::resumed()
{
    // Another program may have changed the library files meanwhile.
    if (mainWindow != nullptr)
        mainWindow->getHolder().getProcessor().getManager().getLibraryManager().loadContent();
}

void QFStandaloneApp::unhandledException (const std::exception*, const juce::String&, int) {}
void QFStandaloneApp::memoryWarningReceived() {}
bool QFStandaloneApp::backButtonPressed()
{
    return false;
}
