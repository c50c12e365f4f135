/*
 * Carries SIGTERM out of the signal handler and into the message loop through a pipe. The
 * constructor readies the pipe and its reader before it installs the handler, and the destructor
 * puts the old handler back before it closes the pipe.
 */
#include "standalone/QFQuitSignalWatcher.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The signal handler may only write to a pipe: the message thread reads the other end.
volatile std::sig_atomic_t signalPipeWriteEnd = -1;
struct sigaction previousAction
{
};
} // namespace

QFQuitSignalWatcher::QFQuitSignalWatcher (std::function<void()> callback) : onQuitRequested (std::move (callback))
{
    // A second watcher stops here with both ends at -1, which makes its destructor leave the first
    // one's handler and pipe alone.
    if (signalPipeWriteEnd >= 0 || pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    signalPipeWriteEnd = pipeEnds[1];
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { drainPipe(); });

    struct sigaction action
    {
    };
    action.sa_handler = handleSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed = sigaction (SIGTERM, &action, &previousAction) == 0;
}

QFQuitSignalWatcher::~QFQuitSignalWatcher()
{
    if (pipeEnds[0] < 0)
        return;

    if (installed)
        sigaction (SIGTERM, &previousAction, nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    signalPipeWriteEnd = -1;
    close (pipeEnds[0]);
    close (pipeEnds[1]);
}

void QFQuitSignalWatcher::handleSignal (int)
{
    // The interrupted code may still have to read errno, which write() can change.
    const int savedErrno = errno;
    const char byte = 'q';
    if (signalPipeWriteEnd >= 0)
    {
        const auto written = write (signalPipeWriteEnd, &byte, 1);
        juce::ignoreUnused (written);
    }
    errno = savedErrno;
}

void QFQuitSignalWatcher::drainPipe()
{
    char buffer[16];
    // The reads do not block, so the loop ends once the pipe is empty, and signals that piled up
    // lead to one call.
    while (read (pipeEnds[0], buffer, sizeof (buffer)) > 0)
    {
    }

    if (onQuitRequested)
        onQuitRequested();
}
