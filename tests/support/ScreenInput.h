#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace testsupport
{
/** The real pointer and keyboard of the display, driven through the X server's test extension:
    the server moves the pointer, delivers each press to the window under it (or to the window
    with the input focus, for keys) and lets a window manager see and act on them, as a user's
    hand does. Nothing is aimed at a window. Needs a display (the tests run under xvfb-run) with
    the test extension, which Xvfb has.
    The program reads what is sent once its message loop runs (pumpMessagesUntil). */
class ScreenInput
{
public:
    /** Keys are X key symbols: a character for a character key, or one of these. */
    static constexpr int escapeKey = 0xff1b;
    static constexpr int returnKey = 0xff0d;
    static constexpr int downKey = 0xff54;

    ScreenInput();
    ~ScreenInput();

    /** False when no connection to the display or no test extension could be had. */
    bool isOpen() const;

    /** Moves the pointer to a point of a component that shows on screen (its own coordinates). */
    void moveTo (juce::Component& component, juce::Point<int> position);
    /** Moves the pointer there, presses the button and releases it. */
    void click (juce::Component& component, juce::Point<int> position,
                juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);
    /** Clicks the middle of a component that shows on screen. */
    void clickOn (juce::Component& component, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);

    void pressButton (juce::ModifierKeys button);
    void releaseButton (juce::ModifierKeys button);
    void pressKey (int key);
    void releaseKey (int key);
    /** A press and its release. */
    void typeKey (int key);

private:
    struct Connection;
    void moveToScreen (juce::Point<int> physical);
    void sendButton (juce::ModifierKeys button, bool isPress);
    void sendKey (int key, bool isPress);
    /** Waits until the server has taken what was sent. */
    void sync();

    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (ScreenInput)
};
} // namespace testsupport
