#pragma once

#include "session/QFPopupType.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The stack of open popup messages of one instance: error messages, questions and progress
    displays, the newest on top.

    The manager owns it, so it outlives every editor: messages raised while no editor is open wait
    here until one shows them. It draws nothing; the editor's popup view observes it as a listener
    and turns each entry into a box with its buttons.

    Any thread may raise or remove a message; off the message thread the work is posted there and
    runs in posting order. Everything else, the listener calls and every callback included, happens
    on the message thread. The controller is destroyed on the message thread too, which is where a
    posted call finds out that it is gone and does nothing. */
class QFPopupController
{
public:
    static constexpr int resultYes = 1;
    static constexpr int resultNo = 0;
    static constexpr int resultOk = 3;
    static constexpr int resultCancel = -1;

    enum class Button
    {
        yes,
        no,
        ok,
        cancel
    };

    /** One open popup. */
    struct Message
    {
        int id = 0;
        QFPopupType type {};
        /** The raiser's text; for the missing-samples box, every text merged into it so far. */
        juce::String text;
        std::function<void (int)> callback;
        /** The raiser's progress, 0..1, for the progress types; null for the others. */
        double* progress = nullptr;
        /** Set while its callback runs: it is then answered already and closes afterwards. */
        bool answering = false;
    };

    /** Told of every change of the stack, on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A popup joined the top of the stack. */
        virtual void popupAdded (const Message&) {}
        /** The text of an open popup grew (the missing-samples box). */
        virtual void popupTextChanged (const Message&) {}
        /** A popup left the stack: answered by the user, or removed by its raiser. */
        virtual void popupRemoved (int /*id*/, bool /*answered*/) {}
    };

    QFPopupController();
    ~QFPopupController();

    /** Raises a message of the type with the raiser's text; callable from any thread. The callback
        (may be empty) receives the answer on the message thread. progress is read for the progress
        types only; it must stay valid until the popup is removed, and a worker that writes it
        while the bar shows it stores through std::atomic_ref<double>, as the bar reads it. A second
        missing-samples message while one is open adds its text to that box instead, and its
        callback is dropped. */
    void addPopupMessage (QFPopupType type, juce::String text, std::function<void (int)> callback = {},
                          double* progress = nullptr);

    /** Closes the newest open popup of the type, calling its callback with result first; nothing
        happens when none is open. Callable from any thread; this is how progress displays end. */
    void removePopupMessage (QFPopupType type, int result);

    /** A press of one of the buttons of the popup with this id (message thread): its callback
        receives the result, then the popup closes. An id no longer open, or one whose callback is
        running, does nothing. */
    void answer (int id, int result);

    /** A press outside the popups (message thread): answers the top popup with Ok where it has
        that button, with Cancel where it has one (a question whose No would still delete data),
        otherwise with No. Progress displays without buttons ignore it. */
    void pressOutside();

    /** The open popups, oldest first (message thread). */
    const std::vector<Message>& getMessages() const noexcept { return messages; }
    const Message* findMessage (int id) const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** "ERROR" for the error types, "WARNING" for the questions and progress displays. */
    static juce::String getTitle (QFPopupType type);
    /** The message a popup of the type shows, with the raiser's text where the type uses it. */
    static juce::String messageTextFor (QFPopupType type, const juce::String& text);
    /** Whether the raiser's text fills a read-only box under the message. */
    static bool hasTextBox (QFPopupType type);
    static bool hasProgressBar (QFPopupType type);
    /** The popup's buttons, in the order they sit from left to right. */
    static std::vector<Button> getButtons (QFPopupType type);
    static bool hasButton (QFPopupType type, Button button);
    static int resultOf (Button button);
    static juce::String labelOf (Button button);

private:
    void showPopup (QFPopupType type, juce::String text, std::function<void (int)> callback, double* progress);
    void removeNewest (QFPopupType type, int result);
    /** Calls the popup's callback once, then closes it. */
    void answerAndClose (Message& message, int result, bool answered);
    bool mergeMissingSamples (const juce::String& text);
    /** Removes the popup with the id and notifies; false when it is not open. */
    bool closePopup (int id, bool answered);
    /** Runs work on the message thread: now when called there, else posted, and dropped when the
        controller is gone by the time it arrives. */
    void onMessageThread (std::function<void (QFPopupController&)> work);

    std::vector<Message> messages;
    int lastId = 0;
    juce::ListenerList<Listener> listeners;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (QFPopupController)
};
