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
    onMessageThread ([type, text = std::move (text), callback = std::move (callback),
                      progress] (QFPopupController& controller) mutable
                     { controller.showPopup (type, std::move (text), std::move (callback), progress); });
}

void QFPopupController::removePopupMessage (QFPopupType type, int result)
{
    onMessageThread ([type, result] (QFPopupController& controller) { controller.removeNewest (type, result); });
}

void QFPopupController::onMessageThread (std::function<void (QFPopupController&)> work)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        work (*this);
        return;
    }

    juce::MessageManager::callAsync (
        [this, stillAlive = alive, work = std::move (work)]
        {
            if (*stillAlive)
                work (*this);
        });
}

void QFPopupController::showPopup (QFPopupType type, juce::String text, std::function<void (int)> callback,
                                   double* progress)
{
    Message message;
    message.id = ++lastId;
    message.type = type;
    message.text = std::move (text);
    message.callback = std::move (callback);
    message.progress = hasProgressBar (type) ? progress : nullptr;
    messages.push_back (std::move (message));
}

void QFPopupController::removeNewest (QFPopupType type, int result)
{
    for (size_t index = messages.size(); index-- > 0;)
    {
        if (messages[index].open && messages[index].type == type)
        {
            answerAndClose (index, result);
            return;
        }
    }
}

void QFPopupController::answer (int id, int result)
{
    for (size_t index = 0; index < messages.size(); ++index)
        if (messages[index].id == id && messages[index].open)
            answerAndClose (index, result);
}

void QFPopupController::answerAndClose (size_t index, int result)
{
    // Closed before the callback runs: the callback may raise popups, which moves the entries, and
    // must not be able to answer this one a second time.
    messages[index].open = false;
    if (const auto callback = messages[index].callback)
        callback (result);
}

const QFPopupController::Message* QFPopupController::findMessage (int id) const
{
    for (const auto& message : messages)
        if (message.id == id && message.open)
            return &message;
    return nullptr;
}

bool QFPopupController::hasProgressBar (QFPopupType type)
{
    return type >= QFPopupType::libraryTransferProgress && type <= QFPopupType::processingProgress;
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
        case QFPopupType::failedToExportGroup:
            return "Failed to export group.";
        case QFPopupType::failedToImportGroup:
            return "Failed to import group.\r\n\r\nThe file may be damaged.";
        case QFPopupType::groupAlreadyExists:
            return "Group with the following name already exists:\r\n\r\n" + text;
        case QFPopupType::groupWithoutName:
            return "Unable to save group without a name.\r\n\r\n Please add a name before attempting to save.";
        case QFPopupType::failedToLoadPattern:
            return "Failed to load pattern with name:\r\n\r\n" + text;
        case QFPopupType::loadingProgress:
            return "Loading...\r\n\r\nPlease wait.";
        default:
            return text;
    }
}
