/*
 * Plays the host side of the C interface for tests: the constructor fills the host record and
 * extension tables with captureless lambdas, which find their object again through the record's
 * host data pointer. Calls update public counters and containers that tests can read afterwards.
 * Timers and descriptors registered here stay passive until the event loop step is run by hand.
 * Creation goes through a wrapper that raises a flag, so a call made before the factory returns is
 * counted and the plug-in rejected.
 */
#include "plugin/ClapTestHost.h"

#include <cstring>
#include <poll.h>

namespace claptest
{
// Offers build on each other: guiParamsAndEventLoop sets both flags, guiAndParams only the first,
// noExtensions neither.
ClapTestHost::ClapTestHost (Offers offers)
    : offersGuiAndParams (offers != Offers::noExtensions), offersEventLoop (offers == Offers::guiParamsAndEventLoop)
{
    host.clapVersion = qfclap::interfaceVersion;
    host.hostData = this;
    host.name = "Plinkmoor test host";
    host.vendor = "Quillfen";
    host.url = "";
    host.version = "1";
    host.getExtension = [] (const qfclap::Host* h, const char* id) -> const void*
    {
        auto& self = from (h);
        if (self.offersGuiAndParams && std::strcmp (id, qfclap::guiExtensionId) == 0)
            return &self.gui;
        if (self.offersGuiAndParams && std::strcmp (id, qfclap::paramsExtensionId) == 0)
            return &self.params;
        if (self.offersEventLoop && std::strcmp (id, qfclap::timerSupportExtensionId) == 0)
            return &self.timerSupport;
        if (self.offersEventLoop && std::strcmp (id, qfclap::posixFdSupportExtensionId) == 0)
            return &self.fdSupport;
        return nullptr;
    };
    // Looks the host up only for the side effect: from() counts the call if a plug-in is being
    // created.
    host.requestRestart = [] (const qfclap::Host* h) { from (h); };
    host.requestProcess = [] (const qfclap::Host* h) { from (h); };
    host.requestCallback = [] (const qfclap::Host* h) { ++from (h).callbacksRequested; };

    // Resize requests may come from any thread; this host only records them.
    gui.resizeHintsChanged = [] (const qfclap::Host* h) { from (h).checkMainThread(); };
    gui.requestResize = [] (const qfclap::Host* h, uint32_t width, uint32_t height)
    {
        from (h).resizeRequests.emplace_back (width, height);
        return true;
    };
    gui.requestShow = [] (const qfclap::Host* h)
    {
        from (h);
        return false;
    };
    gui.requestHide = [] (const qfclap::Host* h)
    {
        from (h);
        return false;
    };
    gui.closed = [] (const qfclap::Host* h, bool) { from (h).checkMainThread(); };

    params.rescan = [] (const qfclap::Host* h, uint32_t)
    {
        from (h).checkMainThread();
        ++from (h).rescans;
    };
    params.clear = [] (const qfclap::Host* h, qfclap::Id, uint32_t) { from (h).checkMainThread(); };
    params.requestFlush = [] (const qfclap::Host* h) { from (h); };

    timerSupport.registerTimer = [] (const qfclap::Host* h, uint32_t period, qfclap::Id* id)
    {
        auto& self = from (h);
        self.checkMainThread();
        // Refuses a null id before writing through it. Ids count up from 1 and are not reused, so
        // a stale id does not remove a newer timer.
        if (id == nullptr || period == 0)
            return false;
        *id = self.nextTimerId++;
        self.timers[*id] = period;
        ++self.timersEverRegistered;
        return true;
    };
    timerSupport.unregisterTimer = [] (const qfclap::Host* h, qfclap::Id id)
    {
        from (h).checkMainThread();
        return from (h).timers.erase (id) == 1;
    };
    fdSupport.registerFd = [] (const qfclap::Host* h, int fd, uint32_t)
    {
        auto& self = from (h);
        self.checkMainThread();
        // Counts attempts, including those refused below for a negative or already registered
        // descriptor.
        ++self.fdsEverRegistered;
        return fd >= 0 && self.fds.insert (fd).second;
    };
    fdSupport.modifyFd = [] (const qfclap::Host* h, int fd, uint32_t)
    {
        from (h).checkMainThread();
        return from (h).fds.count (fd) == 1;
    };
    fdSupport.unregisterFd = [] (const qfclap::Host* h, int fd)
    {
        from (h).checkMainThread();
        return from (h).fds.erase (fd) == 1;
    };
}

const qfclap::Plugin* ClapTestHost::createPlugin (const qfclap::PluginFactory& factory, const char* pluginId) const
{
    // The count runs on across creations, so a call during this one shows only as a difference
    // from the value before it.
    const int callsBefore = callsDuringCreate;
    creatingPlugin = true;
    const auto* plugin = factory.createPlugin (&factory, &host, pluginId);
    creatingPlugin = false;
    if (plugin != nullptr && callsDuringCreate != callsBefore)
    {
        plugin->destroy (plugin);
        return nullptr;
    }
    return plugin;
}

void ClapTestHost::runEventLoopOnce (const qfclap::Plugin& plugin)
{
    const auto* onTimer =
        static_cast<const qfclap::PluginTimerSupport*> (plugin.getExtension (&plugin, qfclap::timerSupportExtensionId));
    const auto* onFd = static_cast<const qfclap::PluginPosixFdSupport*> (
        plugin.getExtension (&plugin, qfclap::posixFdSupportExtensionId));

    // The poll below waits up to 5 ms for a descriptor; with none registered it simply sleeps that
    // long.
    std::vector<pollfd> ready;
    for (const int fd : fds)
        ready.push_back ({ fd, POLLIN, 0 });
    ::poll (ready.data(), ready.size(), 5);
    // An earlier callback in this loop may have unregistered a later descriptor, so each is looked
    // up again before its turn. POLLERR and POLLHUP are reported without being asked for.
    for (const auto& entry : ready)
        if ((entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && fds.count (entry.fd) == 1)
            onFd->onFd (&plugin, entry.fd, qfclap::posixFdRead);

    // The callbacks may register or unregister timers.
    const auto ids = timers;
    // Periods are ignored: each timer in the copy fires once per pass.
    for (const auto& timer : ids)
        onTimer->onTimer (&plugin, timer.first);
}

ClapTestHost& ClapTestHost::from (const qfclap::Host* h)
{
    auto& self = *static_cast<ClapTestHost*> (h->hostData);
    // One call may count more than once, as rescan comes through here twice; createPlugin only
    // asks whether the count changed.
    if (self.creatingPlugin)
        ++self.callsDuringCreate;
    return self;
}

void ClapTestHost::checkMainThread()
{
    if (std::this_thread::get_id() != mainThread)
        ++wrongThreadCalls;
}
} // namespace claptest
