#pragma once

#include <juce_events/juce_events.h>

/** The framework's message thread inside a host process. A CLAP host does not run the framework's
    message loop, so while any instance lives this thread becomes the message thread and delivers
    its messages (asynchronous updates, listener calls, deletion of retired states). Shared by the
    instances of one process through a juce::SharedResourcePointer. */
class QFClapMessageThread : private juce::Thread
{
public:
    QFClapMessageThread();
    ~QFClapMessageThread() override;

private:
    void run() override;

    juce::WaitableEvent started;

    JUCE_DECLARE_NON_COPYABLE (QFClapMessageThread)
};
