#include "support/DisplayWakeUp.h"

#include "support/XLibraries.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace testsupport
{
namespace
{
/** A connection of its own to the display (the framework's own is out of reach): what it sends
    arrives on the program's connection as news. */
struct WakeUpConnection
{
    WakeUpConnection()
    {
        // A window that is gone by the time the event arrives draws an error.
        ignoreXErrors();
        x.find (internAtom, "XInternAtom");
        x.find (sendEvent, "XSendEvent");
        x.find (sync, "XSync");
        display = x.getDisplay();
        if (display != nullptr)
            meaningless = internAtom (display, "PLINKMOOR_TEST_WAKE_UP", False);
    }

    void send (Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = meaningless;
        event.xclient.format = 32;
        sendEvent (display, window, False, NoEventMask, &event);
        // Once the server has answered, the event waits on the program's connection.
        sync (display, False);
    }

    // Kept open for the whole run: the program's windows come and go, the display stays.
    XConnection x;
    Display* display = nullptr;
    Atom meaningless = 0;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
};
int wakeUpHolders = 0;
} // namespace

ScopedDisplayWakeUps::ScopedDisplayWakeUps()
{
    ++wakeUpHolders;
}

ScopedDisplayWakeUps::~ScopedDisplayWakeUps()
{
    --wakeUpHolders;
}

void wakeUpDisplayEvents()
{
    // Asked before anything else: asking for the program's windows sets up its display.
    if (wakeUpHolders == 0)
        return;
    if (juce::ComponentPeer::getNumPeers() == 0 || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;
    static const WakeUpConnection connection;
    if (connection.display == nullptr)
        return;
    connection.send ((Window) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (0)->getNativeHandle());
}
} // namespace testsupport
