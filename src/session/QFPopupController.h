#pragma once

#include "session/QFPopupType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Shows error messages, questions and progress displays over the editor. Any thread may raise
    one: on the message thread it is shown at once, from other threads it is posted there.

    This form keeps the raised messages in order and shows nothing yet; the editor's popup stack
    replaces it. */
class QFPopupController : public juce::Component
{
public:
    struct Message
    {
        QFPopupType type;
        juce::String text;
        /** False once removePopupMessage closed it. */
        bool open = true;
    };

    QFPopupController();
    ~QFPopupController() override;

    void addPopupMessage (QFPopupType type, juce::String text, std::function<void (int)> callback = {},
                          double* progress = nullptr);

    /** Closes the newest open popup of the type (progress popups end this way); callable from
        any thread. Nothing happens when none of that type is open. */
    void removePopupMessage (QFPopupType type, int result);

    /** The full message text of a popup type, with the raiser's text where the type uses it. */
    static juce::String messageTextFor (QFPopupType type, const juce::String& text);

    /** The messages raised so far, oldest first (message thread). */
    const std::vector<Message>& getMessages() const noexcept { return messages; }

private:
    void showPopup (QFPopupType type, juce::String text, std::function<void (int)> callback, double* progress);
    void closeNewest (QFPopupType type, int result);

    std::vector<Message> messages;
    /** The callbacks of the messages, by position. */
    std::vector<std::function<void (int)>> callbacks;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (QFPopupController)
};
