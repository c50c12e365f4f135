#include "support/ScopedWindowManager.h"

#include "support/MessagePump.h"
#include "support/XLibraries.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace testsupport
{
namespace
{
constexpr int startTimeoutMs = 10000;
constexpr int showTimeoutMs = 5000;
constexpr int stopTimeoutMs = 5000;
constexpr int pollMs = 20;
} // namespace

/** A connection of its own to the display, to ask whether a window manager announces itself on
    the root window and to hand windows the input focus. Asked here rather than on the program's
    connection, an answer does not leave the program's own events unread in its queue. */
struct ScopedWindowManager::Connection
{
    Connection()
    {
        x.find (internAtom, "XInternAtom");
        x.find (rootWindow, "XDefaultRootWindow");
        x.find (getProperty, "XGetWindowProperty");
        x.find (freeData, "XFree");
        x.find (getAttributes, "XGetWindowAttributes");
        x.find (setInputFocus, "XSetInputFocus");
        x.find (syncDisplay, "XSync");
        display = x.getDisplay();
        if (display != nullptr)
            checkAtom = internAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    }

    /** The window that a window's check property names; none when it has none or is gone. */
    Window checkWindowOf (Window window) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const auto status =
            getProperty (display, window, checkAtom, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining, &data);
        Window named = 0;
        if (status == Success && data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
            named = (Window) * reinterpret_cast<unsigned long*> (data);
        if (data != nullptr)
            freeData (data);
        return named;
    }

    /** A window manager names a window of its own on the root, and that window names itself: a
        name left behind by one that ended points at a window that is gone. */
    bool isManaged() const
    {
        if (display == nullptr)
            return false;
        const auto check = checkWindowOf (rootWindow (display));
        return check != 0 && checkWindowOf (check) == check;
    }

    bool isViewable (Window window) const
    {
        XWindowAttributes attributes {};
        return getAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    void focus (Window window) const
    {
        setInputFocus (display, window, RevertToParent, CurrentTime);
        syncDisplay (display, False);
    }

    XConnection x;
    Display* display = nullptr;
    Atom checkAtom = 0;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Window (*rootWindow) (Display*) = nullptr;
    int (*getProperty) (Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                        unsigned char**) = nullptr;
    int (*freeData) (void*) = nullptr;
    Status (*getAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    int (*setInputFocus) (Display*, Window, int, Time) = nullptr;
    int (*syncDisplay) (Display*, Bool) = nullptr;
};

ScopedWindowManager::ScopedWindowManager()
{
    // Asking about a check window that is gone draws an error.
    ignoreXErrors();
    connection = std::make_unique<Connection>();
    if (connection->display == nullptr || connection->isManaged())
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // No session manager: the window manager is the test's, not a desktop session's.
    std::string name = programName;
    std::string noSession = "--sm-disable";
    char* arguments[] = { name.data(), noSession.data(), nullptr };
    pid_t process = 0;
    if (posix_spawnp (&process, programName, &actions, nullptr, arguments, environ) == 0)
        startedProcess = (int) process;
    posix_spawn_file_actions_destroy (&actions);

    if (startedProcess != 0 && ! waitUntilRunning (startTimeoutMs))
        stopStarted();
}

ScopedWindowManager::~ScopedWindowManager()
{
    stopStarted();
}

bool ScopedWindowManager::isRunning() const
{
    return connection->isManaged();
}

bool ScopedWindowManager::giveFocusTo (juce::ComponentPeer& window)
{
    if (connection->display == nullptr)
        return false;
    const auto handle = (Window) (juce::pointer_sized_uint) window.getNativeHandle();
    // The program's loop runs meanwhile: it sends its own requests to show the window.
    if (! pumpMessagesUntil ([&] { return connection->isViewable (handle); }, showTimeoutMs))
        return false;
    connection->focus (handle);
    return true;
}

bool ScopedWindowManager::waitUntilRunning (int timeoutMilliseconds) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! connection->isManaged())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (pollMs);
    }
    return true;
}

void ScopedWindowManager::stopStarted()
{
    if (startedProcess == 0)
        return;
    // Asked to end, it gives the windows it framed back to the display, as they were.
    kill ((pid_t) startedProcess, SIGTERM);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) stopTimeoutMs;
    int status = 0;
    while (waitpid ((pid_t) startedProcess, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            kill ((pid_t) startedProcess, SIGKILL);
            waitpid ((pid_t) startedProcess, &status, 0);
            break;
        }
        juce::Thread::sleep (pollMs);
    }
    startedProcess = 0;
}
} // namespace testsupport
