#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/** The framework's message thread inside a host process. A CLAP host does not run the framework's
    message loop, so while any instance lives this thread becomes the message thread and delivers
    its messages (asynchronous updates, listener calls, deletion of retired states). The instances
    of one process share one, which stops with the last of them, and pauses while a host drives the events (QFClapHostEventLoop). */
class QFClapMessageThread : private juce::Thread
{
public:
    /** The running message thread, or a new one when none runs. */
    static std::shared_ptr<QFClapMessageThread> getSharedInstance();

    QFClapMessageThread();
    ~QFClapMessageThread() override;

    /** Stops delivering, for a host that drives the framework's events from its own thread. */
    void pause();
    /** Becomes the message thread again after pause(). */
    void resume();

private:
    void run() override;

    juce::WaitableEvent started;

    JUCE_DECLARE_NON_COPYABLE (QFClapMessageThread)
};
