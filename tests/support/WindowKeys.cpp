/*
 * Turns key calls into X key events and sends them to the native window of a component peer. The
 * public methods queue events through send and then flush, so a press and release made by one call
 * leave together. The modifier state is kept here between calls, because sent events do not change
 * the server's own. Without a display, sending and flushing do nothing.
 */
#include "support/WindowKeys.h"

#include "support/XLibraries.h"

#include <X11/Xlib.h>

namespace testsupport
{
/** A connection of its own to the display, through the library the framework loaded at run time
    (the test program does not link Xlib). */
struct WindowKeys::Connection
{
    Connection()
    {
        x.find (sendEvent, "XSendEvent");
        x.find (flush, "XFlush");
        x.find (keysymToKeycode, "XKeysymToKeycode");
        display = x.getDisplay();
    }

    XConnection x;
    Display* display = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*flush) (Display*) = nullptr;
    KeyCode (*keysymToKeycode) (Display*, KeySym) = nullptr;
};

WindowKeys::WindowKeys (juce::ComponentPeer& peer)
    : connection (std::make_unique<Connection>()),
      window ((unsigned long) (juce::pointer_sized_uint) peer.getNativeHandle())
{
}

WindowKeys::~WindowKeys() = default;

bool WindowKeys::isOpen() const
{
    return connection->display != nullptr;
}

void WindowKeys::send (int key, bool isPress, unsigned long time)
{
    if (! isOpen())
        return;
    const auto target = (Window) window;
    XEvent event {};
    auto& keyEvent = event.xkey;
    keyEvent.type = isPress ? KeyPress : KeyRelease;
    keyEvent.display = connection->display;
    keyEvent.window = target;
    keyEvent.time = (Time) time;
    // X reports the modifiers as they were just before the event, hence the update only after
    // sending. Control down, A, Control up carry no mask, ControlMask, ControlMask.
    keyEvent.state = modifierState;
    keyEvent.same_screen = True;
    keyEvent.keycode = connection->keysymToKeycode (connection->display, (KeySym) key);
    // Without propagation the event stays with this window, for clients that selected this mask on
    // it. Xlib may hold it in its buffer until a flush.
    connection->sendEvent (connection->display, target, False, isPress ? KeyPressMask : KeyReleaseMask, &event);
    if (key == controlKey)
        modifierState = isPress ? (modifierState | ControlMask) : (modifierState & ~(unsigned int) ControlMask);
}

void WindowKeys::press (int key, unsigned long time)
{
    send (key, true, time);
    flush();
}

void WindowKeys::type (int key, unsigned long time)
{
    send (key, true, time);
    // A press at 1000 is released at 1001; equal stamps are what repeat uses.
    send (key, false, time + 1);
    flush();
}

void WindowKeys::release (int key, unsigned long time)
{
    send (key, false, time);
    flush();
}

void WindowKeys::repeat (int key, unsigned long time)
{
    // Release first, so the key is still held afterwards and needs a release call in the end.
    send (key, false, time);
    send (key, true, time);
    flush();
}

void WindowKeys::flush()
{
    if (isOpen())
        connection->flush (connection->display);
}
} // namespace testsupport
