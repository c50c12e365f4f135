/*
 * Keeps a stack of open popups and supplies the wording, buttons and results for each popup type.
 * Requests to raise or remove a popup may come from any thread and are carried to the message
 * thread, the only place they touch the stack. Listeners hear of each popup added, changed or
 * removed. An answer, whether from a button, a press outside or a removal by type, runs the
 * popup's callback first and then takes the entry off the stack by its id. The text and button
 * functions depend on the type alone, several of them on the order of its enumerators.
 */
#include "session/QFPopupController.h"

#include "core/QFProductIdentity.h"

#include <algorithm>

namespace
{
// Relies on the enumerator order: everything up to blank20 counts as an error, so a new type's
// place in the enum decides its title.
bool isError (QFPopupType type)
{
    return type <= QFPopupType::blank20;
}

// Also a range test. A type placed between these two enumerators gets Yes and No buttons without
// further code.
bool isQuestion (QFPopupType type)
{
    return type >= QFPopupType::confirmDeletePack && type <= QFPopupType::confirmLibraryTransfer;
}

juce::String importFailure (const juce::String& text)
{
    return text.isEmpty() ? "Failed to import pack.\r\n\r\nThe file may be damaged."
                          : "Failed to import pack:\r\n\r\n" + text;
}
} // namespace

QFPopupController::QFPopupController() = default;

// Belongs on the message thread: a posted job tests the flag and then uses the controller there,
// and destruction on another thread could fall between the two steps.
QFPopupController::~QFPopupController()
{
    // Open popups go without their callbacks; calls still posted find the flag down.
    alive->store (false);
}

// The progress pointer is kept, not the value behind it, so the caller's double has to outlive the
// popup.
void QFPopupController::addPopupMessage (QFPopupType type, juce::String text, std::function<void (int)> callback,
                                         double* progress)
{
    // The lambda moves its captures out when it runs, so it is good for one run only.
    onMessageThread ([type, text = std::move (text), callback = std::move (callback),
                      progress] (QFPopupController& controller) mutable
                     { controller.showPopup (type, std::move (text), std::move (callback), progress); });
}

// The popup's callback still runs, with the given result. An add and a remove posted from the same
// worker thread keep their order, so the remove finds the popup.
void QFPopupController::removePopupMessage (QFPopupType type, int result)
{
    onMessageThread ([type, result] (QFPopupController& controller) { controller.removeNewest (type, result); });
}

void QFPopupController::onMessageThread (std::function<void (QFPopupController&)> work)
{
    // On the message thread the work is done before the call returns, and so it can overtake work
    // that other threads have posted but that has not run yet.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        work (*this);
        return;
    }

    // The job holds its own share of the flag, which therefore can still be read after the
    // controller has gone.
    juce::MessageManager::callAsync (
        [this, stillAlive = alive, work = std::move (work)]
        {
            if (stillAlive->load())
                work (*this);
        });
}

void QFPopupController::showPopup (QFPopupType type, juce::String text, std::function<void (int)> callback,
                                   double* progress)
{
    // When the text joins a popup that is already open, this call's callback and progress pointer
    // are dropped; the first popup keeps its own.
    if (type == QFPopupType::missingSamples && mergeMissingSamples (text))
        return;

    Message message;
    message.id = ++lastId;
    message.type = type;
    message.text = std::move (text);
    message.callback = std::move (callback);
    // Types without a bar never hold the pointer, even if the caller passed one.
    message.progress = hasProgressBar (type) ? progress : nullptr;
    messages.push_back (std::move (message));

    // Listeners get a copy, because one that raises or removes a popup in its handler would move
    // or erase the stack's own entry.
    const auto added = messages.back();
    listeners.call ([&] (Listener& l) { l.popupAdded (added); });
}

// Returns true whenever such a popup is open, even if the text was empty or already listed and
// nothing changed, so that no second one opens.
bool QFPopupController::mergeMissingSamples (const juce::String& text)
{
    auto open = std::find_if (messages.begin(), messages.end(),
                              [] (const Message& m) { return m.type == QFPopupType::missingSamples; });
    if (open == messages.end())
        return false;

    if (text.isNotEmpty() && ! open->text.contains (text))
    {
        open->text += "\r\n" + text;
        const auto changed = *open;
        listeners.call ([&] (Listener& l) { l.popupTextChanged (changed); });
    }
    return true;
}

// Searches from the top of the stack and passes over popups whose callback is running. With two of
// the same type open, a removal from inside the upper one's callback therefore closes the lower
// one.
void QFPopupController::removeNewest (QFPopupType type, int result)
{
    auto newest = std::find_if (messages.rbegin(), messages.rend(),
                                [type] (const Message& m) { return m.type == type && ! m.answering; });
    if (newest != messages.rend())
        answerAndClose (*newest, result, false);
}

// An unknown id or a popup already being answered is ignored, so a repeated click does not run the
// callback twice.
void QFPopupController::answer (int id, int result)
{
    auto found = std::find_if (messages.begin(), messages.end(), [id] (const Message& m) { return m.id == id; });
    if (found != messages.end() && ! found->answering)
        answerAndClose (*found, result, true);
}

void QFPopupController::answerAndClose (Message& message, int result, bool answered)
{
    // The callback may raise or remove popups, which moves the stack's entries: work on copies.
    // A popup being answered is not answered again from inside its own callback.
    message.answering = true;
    // Read before the callback runs, since the reference to the message may no longer be valid
    // afterwards.
    const int id = message.id;
    if (const auto callback = message.callback)
        callback (result);
    // The popup stays on the stack during its callback, so listeners hear of popups raised there
    // before they hear that this one has gone.
    closePopup (id, answered);
}

// Answers the top popup with the first button it has in the order Ok, Cancel, No. Deleting a pack
// offers Yes, No and Cancel and gives Cancel; other questions give No. Yes is never chosen this
// way, and a popup without buttons stays open.
void QFPopupController::pressOutside()
{
    if (messages.empty())
        return;

    const auto& top = messages.back();
    for (auto button : { Button::ok, Button::cancel, Button::no })
    {
        if (hasButton (top.type, button))
        {
            answer (top.id, resultOf (button));
            return;
        }
    }
}

// Removes the entry without running its callback. Returns false, telling no listener, if the id is
// not on the stack.
bool QFPopupController::closePopup (int id, bool answered)
{
    auto found = std::find_if (messages.rbegin(), messages.rend(), [id] (const Message& m) { return m.id == id; });
    if (found == messages.rend())
        return false;

    // A reverse iterator's base is one element further on. With A, B, C and B found, found.base()
    // is C, while the base of the next step is B, the entry to erase.
    messages.erase (std::next (found).base());
    listeners.call ([&] (Listener& l) { l.popupRemoved (id, answered); });
    return true;
}

// The pointer leads into the stack and holds only until the stack next changes; null if there is
// no such popup.
const QFPopupController::Message* QFPopupController::findMessage (int id) const
{
    auto found = std::find_if (messages.begin(), messages.end(), [id] (const Message& m) { return m.id == id; });
    return found != messages.end() ? &*found : nullptr;
}

// Questions and progress popups are not errors and so share the "WARNING" title.
juce::String QFPopupController::getTitle (QFPopupType type)
{
    return isError (type) ? "ERROR" : "WARNING";
}

// Builds the fixed wording around the caller's text. Types whose wording takes no name ignore the
// text.
juce::String QFPopupController::messageTextFor (QFPopupType type, const juce::String& text)
{
    switch (type)
    {
        case QFPopupType::failedToCreatePresetSystem:
            return "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem "
                   "persists.";
        case QFPopupType::waitForDownloads:
            return "Please wait for all active downloads to complete before relocating the library.";
        case QFPopupType::failedToLoadImage:
            return "Failed to load image file.";
        case QFPopupType::failedToImportPack:
            return importFailure (text);
        case QFPopupType::failedToExportPack:
            return "Failed to export pack.";
        case QFPopupType::packAlreadyExists:
            return "Pack with the following name already exists:\r\n\r\n" + text;
        case QFPopupType::failedToLoadPreset:
            return "Failed to load preset with name:\r\n\r\n" + text;
        case QFPopupType::failedToSavePreset:
            return "Failed to save preset with name:\r\n\r\n" + text;
        case QFPopupType::presetAlreadyExists:
            return "Preset with the following name already exists:\r\n\r\n" + text;
        case QFPopupType::savedWithNewerVersion:
            return "The preset or plugin state was saved with newer version of "
                   + juce::String (QFProductIdentity::name);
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
        case QFPopupType::failedToSavePattern:
            return "Failed to save pattern with name:\r\n\r\n" + text;
        // The sample names are left out here; this type has a text box, and the names gather in
        // the message's own text.
        case QFPopupType::missingSamples:
            return "The following audio samples are missing or invalid:";
        case QFPopupType::confirmDeletePack:
            return "Are you sure you want to delete " + text
                   + " pack?\r\n\r\nRemove user presets and imported samples along with the pack?";
        case QFPopupType::confirmDeletePreset:
            return "Are you sure you want to delete this preset:\r\n\r\n" + text;
        case QFPopupType::confirmRemoveFolder:
            return "Are you sure you want to remove this folder from the list:\r\n\r\n" + text;
        case QFPopupType::confirmDeleteGroup:
            return "Are you sure you want to Delete this Group ?\r\n\r\n" + text
                   + " \r\n\r\nThe Group will be permanently deleted which may affect Presets that are using this "
                     "Group.";
        case QFPopupType::confirmReplaceSound:
            return "Are you sure you want to replace this Sound:\r\n\r\n" + text;
        case QFPopupType::confirmDeleteSounds:
            return "Are you sure you want to delete the following sounds?\r\n\r\n";
        case QFPopupType::confirmOverwriteGroup:
            return "Are you sure you want to Overwrite this Group ?\r\n\r\n" + text;
        case QFPopupType::confirmOverwritePreset:
            return "Are you sure you want to Overwrite this Preset ?\r\n\r\n" + text;
        case QFPopupType::confirmLibraryTransfer:
            return "Would you like to transfer content of the library folder to new location?\r\nThis action is "
                   "recommended";
        case QFPopupType::libraryTransferProgress:
            return "Transfering library content to new location";
        case QFPopupType::loadingProgress:
            return "Loading...\r\n\r\nPlease wait.";
        case QFPopupType::exportingProgress:
            return "Exporting...\r\n\r\nPlease wait.";
        case QFPopupType::processingProgress:
            return "Processing...\r\n\r\nPlease wait.";
        case QFPopupType::customError:
            // The library's own failures name what went wrong here; the other raisers pass nothing.
            return text;
        // Listed by name instead of under a default, so that a compiler can warn when a new type
        // has no wording. These give an empty string.
        case QFPopupType::blank6:
        case QFPopupType::blank20:
        case QFPopupType::blank30:
            break;
    }
    return {};
}

bool QFPopupController::hasTextBox (QFPopupType type)
{
    return type == QFPopupType::missingSamples || type == QFPopupType::confirmDeleteSounds
           || type == QFPopupType::confirmLibraryTransfer;
}

bool QFPopupController::hasProgressBar (QFPopupType type)
{
    return type >= QFPopupType::libraryTransferProgress && type <= QFPopupType::processingProgress;
}

// The order of the tests matters: deleting a pack is also a question, and the library transfer
// also has a progress bar, so each must be caught before its wider range. Types that match no test
// get a single Ok.
std::vector<QFPopupController::Button> QFPopupController::getButtons (QFPopupType type)
{
    if (type == QFPopupType::confirmDeletePack)
        return { Button::yes, Button::no, Button::cancel };
    if (isQuestion (type))
        return { Button::yes, Button::no };
    if (type == QFPopupType::libraryTransferProgress)
        return { Button::ok, Button::cancel };
    if (hasProgressBar (type))
        return {};
    return { Button::ok };
}

bool QFPopupController::hasButton (QFPopupType type, Button button)
{
    const auto buttons = getButtons (type);
    return std::find (buttons.begin(), buttons.end(), button) != buttons.end();
}

int QFPopupController::resultOf (Button button)
{
    switch (button)
    {
        case Button::yes:
            return resultYes;
        case Button::no:
            return resultNo;
        case Button::ok:
            return resultOk;
        // Cancel leaves the switch for the final return, which also covers a value outside the
        // enum.
        case Button::cancel:
            break;
    }
    return resultCancel;
}

juce::String QFPopupController::labelOf (Button button)
{
    switch (button)
    {
        case Button::yes:
            return "Yes";
        case Button::no:
            return "No";
        case Button::ok:
            return "Ok";
        case Button::cancel:
            break;
    }
    return "Cancel";
}
