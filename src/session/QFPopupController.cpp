#include "session/QFPopupController.h"

QFPopupController::QFPopupController()
{
    setVisible (false);
}

QFPopupController::~QFPopupController()
{
    *alive = false;
}

void QFPopupController::addPopupMessage (QFPopupType type, juce::String text, std::function<void (int)> callback,
                                         double* progress)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        showPopup (type, std::move (text), std::move (callback), progress);
        return;
    }

    juce::MessageManager::callAsync (
        [this, stillAlive = alive, type, text, callback, progress]
        {
            if (*stillAlive)
                showPopup (type, text, callback, progress);
        });
}

void QFPopupController::showPopup (QFPopupType type, juce::String text, std::function<void (int)>, double*)
{
    messages.push_back ({ type, std::move (text) });
}

juce::String QFPopupController::messageTextFor (QFPopupType type, const juce::String& text)
{
    switch (type)
    {
        case QFPopupType::savedWithNewerVersion:
            return "The preset or plugin state was saved with newer version of " + juce::String ("Plinkmoor");
        case QFPopupType::failedToLoadPreset:
            return "Failed to load preset with name:\r\n\r\n" + text;
        case QFPopupType::failedToLoadGroup:
            return "Failed to load group with name:\r\n\r\n" + text;
        default:
            return text;
    }
}
