#pragma once

#include "plugin/clap/QFClapAbi.h"
#include "plugin/clap/QFClapMessageThread.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <memory>
#include <optional>
#include <vector>

/** Hands the framework's events to hosts that run an event loop for their plug-ins (timers and
    file descriptors). While any editor is open in such a host, the host's main thread is the
    framework's message thread and the module's own message thread pauses; the framework's file
    descriptors (its message queue, the X11 connection) and one timer are registered with the
    first such host, and move to the next when that one's editor closes, as the set of
    descriptors is the process's, not an instance's. Everything here runs on the main thread. */
class QFClapHostEventLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    struct HostLoop
    {
        const qfclap::Host* host;
        const qfclap::HostTimerSupport* timers;
        const qfclap::HostPosixFdSupport* fds;
    };

    /** The host's loop, when it offers both timers and file descriptors with every call. */
    static std::optional<HostLoop> find (const qfclap::Host& host);

    /** The loop in use, or a new one when none is. */
    static std::shared_ptr<QFClapHostEventLoop> getSharedInstance();
    /** The loop in use; empty when none is. */
    static std::shared_ptr<QFClapHostEventLoop> getExisting();

    QFClapHostEventLoop();
    ~QFClapHostEventLoop() override;

    void attach (const HostLoop& loop);
    void detach (const qfclap::Host& host);

    /** The host's timer: delivers what is pending. */
    void onTimer();
    /** The host saw a registered descriptor ready. */
    void onFd (int fd);

    static constexpr uint32_t timerPeriodMs = 10;

private:
    void fdCallbacksChanged() override;
    void takeMessageThread();
    void registerWithFirstHost();
    void unregisterFromHost();

    const std::shared_ptr<QFClapMessageThread> messageThread = QFClapMessageThread::getSharedInstance();
    std::vector<HostLoop> hosts;
    std::optional<HostLoop> registeredWith;
    std::optional<qfclap::Id> timerId;
    std::vector<int> registeredFds;

    JUCE_DECLARE_NON_COPYABLE (QFClapHostEventLoop)
};
