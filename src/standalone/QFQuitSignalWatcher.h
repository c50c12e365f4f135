#pragma once

#include <functional>

/** Turns the system's request to end the program (SIGTERM, as sent at log-out or shutdown) into a
    call on the message thread, so the program can close its dialogs and write its state first.

    One watcher at a time; it restores the previous signal handling when it is deleted.
*/
class QFQuitSignalWatcher
{
public:
    explicit QFQuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QFQuitSignalWatcher();

private:
    static void handleSignal (int signalNumber);
    void drainPipe();

    std::function<void()> onQuitRequested;
    int pipeEnds[2] = { -1, -1 };
    bool installed = false;

    QFQuitSignalWatcher (const QFQuitSignalWatcher&) = delete;
    QFQuitSignalWatcher& operator= (const QFQuitSignalWatcher&) = delete;
};
