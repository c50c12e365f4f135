#pragma once

#include "plugin/clap/QFClapAbi.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace claptest
{
/** A host record with the gui, params, timer-support and posix-fd-support extensions (the last
    two only when it runs an event loop for its plug-ins), or with none. It records what the
    plug-in asks of it and counts calls on a thread other than the one that built it, where the
    call must come on the main thread. Like a strict host it refuses a plug-in that calls it back
    while the factory creates it: the host may be called from the plug-in's init on. */
class ClapTestHost
{
public:
    enum class Offers
    {
        noExtensions,
        guiAndParams,
        guiParamsAndEventLoop,
    };

    explicit ClapTestHost (Offers offers);

    ClapTestHost (const ClapTestHost&) = delete;
    ClapTestHost& operator= (const ClapTestHost&) = delete;

    const qfclap::Host& get() const noexcept { return host; }

    /** The factory's plug-in for this host; null when the factory made none or when the plug-in
        called the host while being created (then it is destroyed again). */
    const qfclap::Plugin* createPlugin (const qfclap::PluginFactory& factory, const char* pluginId) const;

    /** Runs the plug-in's registered timers and ready descriptors once (main thread). */
    void runEventLoopOnce (const qfclap::Plugin& plugin);

    std::map<qfclap::Id, uint32_t> timers; // id -> period
    std::set<int> fds;
    int timersEverRegistered = 0;
    int fdsEverRegistered = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::atomic<int> callbacksRequested { 0 };
    int rescans = 0;
    std::atomic<int> wrongThreadCalls { 0 };
    /** Calls of the host's functions and its extensions' while the factory created a plug-in. */
    mutable std::atomic<int> callsDuringCreate { 0 };

private:
    /** The host behind a record; every host function comes here first. */
    static ClapTestHost& from (const qfclap::Host* host);
    void checkMainThread();

    const bool offersGuiAndParams;
    const bool offersEventLoop;
    mutable std::atomic<bool> creatingPlugin { false };
    const std::thread::id mainThread = std::this_thread::get_id();
    qfclap::Id nextTimerId = 1;
    qfclap::Host host {};
    qfclap::HostGui gui {};
    qfclap::HostParams params {};
    qfclap::HostTimerSupport timerSupport {};
    qfclap::HostPosixFdSupport fdSupport {};
};
} // namespace claptest
