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

void QFPopupController::removePopupMessage (QFPopupType type, int result)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        closeNewest (type, result);
        return;
    }

    juce::MessageManager::callAsync (
        [this, stillAlive = alive, type, result]
        {
            if (*stillAlive)
                closeNewest (type, result);
        });
}

void QFPopupController::showPopup (QFPopupType type, juce::String text, std::function<void (int)> callback, double*)
{
    messages.push_back ({ type, std::move (text) });
    callbacks.push_back (std::move (callback));
}

void QFPopupController::closeNewest (QFPopupType type, int result)
{
    for (auto i = messages.size(); i-- > 0;)
    {
        if (messages[i].type != type || ! messages[i].open)
            continue;

        messages[i].open = false;
        if (auto callback = std::exchange (callbacks[i], {}))
            callback (result);
        return;
    }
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
