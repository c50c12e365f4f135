#pragma once

namespace testsupport
{
/** While one lives, the message pump (pumpMessagesFor, pumpMessagesUntil) sends the program's
    windows an event that means nothing to them every few milliseconds, so that its message loop
    reads from the display once more. The framework reads the display's events only when its
    connection has news: an answer to a question the program asked meanwhile (a component's
    isShowing, a peer's isFocused, from a test or a timer) moves the events that came with it into
    a queue the loop does not watch, where they wait for the next event. The tests that play the
    program through the display hold one; other tests never touch the display through it.
    Message thread. */
class ScopedDisplayWakeUps
{
public:
    ScopedDisplayWakeUps();
    ~ScopedDisplayWakeUps();

    ScopedDisplayWakeUps (const ScopedDisplayWakeUps&) = delete;
    ScopedDisplayWakeUps& operator= (const ScopedDisplayWakeUps&) = delete;
};

/** Sends the wake-up event while a ScopedDisplayWakeUps lives and a window of the program is on
    the display; nothing otherwise. */
void wakeUpDisplayEvents();
} // namespace testsupport
