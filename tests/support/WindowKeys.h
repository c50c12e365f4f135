#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace testsupport
{
/** Sends key presses and releases to a window through the X server, the way the window system
    delivers typing: the framework reads them from its own connection, keeps its table of keys
    held from them and runs its own key-repeat detection on them. Needs a display (the tests run
    under xvfb-run). Times are the server's time stamps in milliseconds. */
class WindowKeys
{
public:
    /** Keys are X key symbols: a character for a character key, or one of these. */
    static constexpr int returnKey = 0xff0d;
    static constexpr int downKey = 0xff54;
    /** Held down, it makes the keys sent until its release control keys (Ctrl+A). */
    static constexpr int controlKey = 0xffe3;

    explicit WindowKeys (juce::ComponentPeer& peer);
    ~WindowKeys();

    /** False when no connection to the display could be opened. */
    bool isOpen() const;

    void press (int key, unsigned long time);
    void release (int key, unsigned long time);
    /** A press and its release a moment later. */
    void type (int key, unsigned long time);
    /** A release and the press at the same time stamp, sent together, as key repeat sends them. */
    void repeat (int key, unsigned long time);
    /** Sends what is queued to the server. */
    void flush();

private:
    struct Connection;
    void send (int key, bool isPress, unsigned long time);

    std::unique_ptr<Connection> connection;
    unsigned long window = 0;
    unsigned int modifierState = 0;

    JUCE_DECLARE_NON_COPYABLE (WindowKeys)
};
} // namespace testsupport
