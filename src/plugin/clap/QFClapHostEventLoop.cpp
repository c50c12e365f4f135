/*
 * Lets a host's timer and descriptor callbacks drive the JUCE message queue. Creating the shared
 * object pauses the module's message thread and makes the calling thread the message thread;
 * destroying it reverses this. Hosts are listed by attach and detach, but one at a time holds the
 * registrations, recorded in registeredWith, timerId and registeredFds. After that, onTimer
 * empties the queue and onFd serves a single descriptor.
 */
#include "plugin/clap/QFClapHostEventLoop.h"

#include "core/qfl/SharedInstanceHolder.h"

#include <algorithm>

namespace juce
{
// The framework's Linux message queue; the framework's own plug-in wrappers drive it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Bounds one timer tick, so a flood of messages cannot hold the host's thread. */
constexpr int maxMessagesPerTick = 1000;

qfl::SharedInstanceHolder<QFClapHostEventLoop>& holder()
{
    static qfl::SharedInstanceHolder<QFClapHostEventLoop> instance;
    return instance;
}
} // namespace

std::optional<QFClapHostEventLoop::HostLoop> QFClapHostEventLoop::find (const qfclap::Host& host)
{
    if (host.getExtension == nullptr)
        return std::nullopt;
    const auto* timers =
        static_cast<const qfclap::HostTimerSupport*> (host.getExtension (&host, qfclap::timerSupportExtensionId));
    const auto* fds =
        static_cast<const qfclap::HostPosixFdSupport*> (host.getExtension (&host, qfclap::posixFdSupportExtensionId));
    // All or nothing: the other methods call these four functions without testing them again.
    if (timers == nullptr || fds == nullptr || timers->registerTimer == nullptr || timers->unregisterTimer == nullptr
        || fds->registerFd == nullptr || fds->unregisterFd == nullptr)
        return std::nullopt;
    return HostLoop { &host, timers, fds };
}

std::shared_ptr<QFClapHostEventLoop> QFClapHostEventLoop::getSharedInstance()
{
    return holder().get();
}

std::shared_ptr<QFClapHostEventLoop> QFClapHostEventLoop::getExisting()
{
    return holder().getExisting();
}

QFClapHostEventLoop::QFClapHostEventLoop()
{
    // Returns once the thread has ended, so two threads never dispatch at the same time.
    messageThread->pause();
    takeMessageThread();
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
}

QFClapHostEventLoop::~QFClapHostEventLoop()
{
    // Goes first, so no change of descriptors can register anew during the teardown; the message
    // thread resumes last, when the host no longer drives the queue.
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    unregisterFromHost();
    messageThread->resume();
}

void QFClapHostEventLoop::attach (const HostLoop& loop)
{
    hosts.push_back (loop);
    if (! registeredWith.has_value())
        registerWithFirstHost();
}

void QFClapHostEventLoop::detach (const qfclap::Host& host)
{
    // Hosts are told apart by address, so this must be the object that find was given.
    const auto attached =
        std::find_if (hosts.begin(), hosts.end(), [&] (const auto& loop) { return loop.host == &host; });
    if (attached == hosts.end())
        return;
    hosts.erase (attached);

    // Another instance of the same host may still hold the registrations.
    if (registeredWith.has_value() && registeredWith->host == &host)
    {
        // With A and B attached and A registered, detaching A moves everything to B, while
        // detaching B would change nothing. When the list is empty, nothing is registered again.
        unregisterFromHost();
        registerWithFirstHost();
    }
}

void QFClapHostEventLoop::onTimer()
{
    takeMessageThread();
    // Stops early once the queue is empty; what exceeds the bound waits for the next tick.
    for (int i = 0; i < maxMessagesPerTick; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}

void QFClapHostEventLoop::onFd (int fd)
{
    takeMessageThread();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void QFClapHostEventLoop::fdCallbacksChanged()
{
    // The host has no call to replace a set of descriptors: drop them all and register the new set.
    unregisterFromHost();
    registerWithFirstHost();
}

void QFClapHostEventLoop::takeMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstance();
    if (! messageManager->isThisTheMessageThread())
        messageManager->setCurrentThreadAsMessageThread();
}

void QFClapHostEventLoop::registerWithFirstHost()
{
    if (hosts.empty())
        return;

    const auto& loop = hosts.front();
    // A copy, because detach erases the list entry before unregisterFromHost needs its functions.
    registeredWith = loop;
    qfclap::Id id = qfclap::invalidId;
    // What the host refuses is not recorded, so it is not unregistered later either.
    if (loop.timers->registerTimer (loop.host, timerPeriodMs, &id))
        timerId = id;

    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (loop.fds->registerFd (loop.host, fd, qfclap::posixFdRead | qfclap::posixFdError))
            registeredFds.push_back (fd);
}

void QFClapHostEventLoop::unregisterFromHost()
{
    if (! registeredWith.has_value())
        return;

    const auto loop = *registeredWith;
    for (const int fd : registeredFds)
        loop.fds->unregisterFd (loop.host, fd);
    if (timerId.has_value())
        loop.timers->unregisterTimer (loop.host, *timerId);

    // Cleared so that the next registration starts empty and a repeated call returns at the top.
    registeredFds.clear();
    timerId.reset();
    registeredWith.reset();
}
