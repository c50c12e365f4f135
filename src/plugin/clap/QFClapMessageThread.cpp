#include "plugin/clap/QFClapMessageThread.h"

#include "core/qfl/SharedInstanceHolder.h"

namespace juce
{
// The framework's Linux message queue; the framework's own plug-in wrappers drive it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int idleSleepMilliseconds = 1;
constexpr int startTimeoutMilliseconds = 10000;
} // namespace

std::shared_ptr<QFClapMessageThread> QFClapMessageThread::getSharedInstance()
{
    static qfl::SharedInstanceHolder<QFClapMessageThread> holder;
    return holder.get();
}

QFClapMessageThread::QFClapMessageThread() : juce::Thread ("Plinkmoor CLAP message thread")
{
    resume();
}

QFClapMessageThread::~QFClapMessageThread()
{
    pause();
}

void QFClapMessageThread::pause()
{
    signalThreadShouldExit();
    stopThread (-1);
}

void QFClapMessageThread::resume()
{
    if (isThreadRunning())
        return;
    startThread (juce::Thread::Priority::high);
    // Callers may use the message manager's lock as soon as this returns.
    started.wait (startTimeoutMilliseconds);
}

void QFClapMessageThread::run()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    started.signal();

    while (! threadShouldExit())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (idleSleepMilliseconds);
}
