#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace testsupport
{
/** A window manager on the display for as long as it lives, as a desktop has one: it frames the
    program's windows, gives the input focus to the window clicked or newly shown and sees the
    pointer and keys before the program does. It starts the small window manager the set-up
    script installs (openbox) unless one already manages the display, and ends what it started.
    Needs a display (the tests run under xvfb-run). */
class ScopedWindowManager
{
public:
    static constexpr const char* programName = "openbox";

    ScopedWindowManager();
    ~ScopedWindowManager();

    /** Whether a window manager manages the display: the one started here or one found there. */
    bool isRunning() const;

    /** Waits until the window manager has put the window on the screen, then gives it the input
        focus, as a click on it does; false when it did not show within the deadline. The program
        learns of the focus from the server's event, once its message loop runs. */
    bool giveFocusTo (juce::ComponentPeer& window);

private:
    struct Connection;
    /** Waits until a window manager manages the display, or until the deadline; returns whether it does. */
    bool waitUntilRunning (int timeoutMilliseconds) const;
    void stopStarted();

    std::unique_ptr<Connection> connection;
    int startedProcess = 0;

    JUCE_DECLARE_NON_COPYABLE (ScopedWindowManager)
};
} // namespace testsupport
