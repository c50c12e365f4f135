#pragma once

#include "session/QFPopupType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Shows error messages, questions and progress displays over the editor. Any thread may raise
    or remove one: on the message thread the work happens at once, from other threads it is posted
    there and runs in posting order. Callbacks always run on the message thread.

    This form keeps every raised message in order, open or closed, and shows nothing yet; the
    editor's popup stack replaces it. */
class QFPopupController : public juce::Component
{
public:
    static constexpr int resultYes = 1;
    static constexpr int resultNo = 0;
    static constexpr int resultOk = 3;
    static constexpr int resultCancel = -1;

    struct Message
    {
        int id = 0;
        QFPopupType type {};
        juce::String text;
        std::function<void (int)> callback;
        /** The raiser's progress, 0..1, for the progress types; null for the others. A worker that
            writes it while the popup is open stores through std::atomic_ref<double>. */
        double* progress = nullptr;
        /** False once the popup was answered or removed. */
        bool open = true;
    };

    QFPopupController();
    ~QFPopupController() override;

    void addPopupMessage (QFPopupType type, juce::String text, std::function<void (int)> callback = {},
                          double* progress = nullptr);

    /** Closes the newest open popup of the type, calling its callback with result first; nothing
        happens when none is open. This is how progress displays end. */
    void removePopupMessage (QFPopupType type, int result);

    /** A press of one of the buttons of the open popup with this id (message thread): its callback
        receives the result, then the popup closes. An id that is not open does nothing. */
    void answer (int id, int result);

    /** The full message text of a popup type, with the raiser's text where the type uses it. */
    static juce::String messageTextFor (QFPopupType type, const juce::String& text);
    static bool hasProgressBar (QFPopupType type);

    /** The messages raised so far, oldest first, closed ones included (message thread). */
    const std::vector<Message>& getMessages() const noexcept { return messages; }
    /** The open popup with the id, or null. */
    const Message* findMessage (int id) const;

private:
    void showPopup (QFPopupType type, juce::String text, std::function<void (int)> callback, double* progress);
    void removeNewest (QFPopupType type, int result);
    void answerAndClose (size_t index, int result);
    /** Runs work on the message thread: now when called there, else posted, and dropped when the
        controller is gone by the time it arrives. */
    void onMessageThread (std::function<void (QFPopupController&)> work);

    std::vector<Message> messages;
    int lastId = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (QFPopupController)
};
