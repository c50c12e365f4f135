/*
 * Sends pointer and key events to the X server on a connection separate from the program's. The
 * public actions come down to a motion, a button event or a key event; each of these does nothing
 * without an open connection and otherwise waits until the server has handled the request. A
 * button event carries no position, so the pointer has to be moved before the button is pressed.
 */
#include "support/ScreenInput.h"

#include "support/XLibraries.h"

#include <X11/Xlib.h>

namespace testsupport
{
/** A connection of its own to the display, with the functions of Xlib and of the test extension's
    library. */
struct ScreenInput::Connection
{
    static constexpr const char* xtestFileName = "libXtst.so.6";

    Connection()
    {
        x.find (syncDisplay, "XSync");
        x.find (keysymToKeycode, "XKeysymToKeycode");
        x.find (queryExtension, "XTestQueryExtension", xtestFileName);
        x.find (fakeMotion, "XTestFakeMotionEvent", xtestFileName);
        x.find (fakeButton, "XTestFakeButtonEvent", xtestFileName);
        x.find (fakeKey, "XTestFakeKeyEvent", xtestFileName);
        x.find (defaultRootWindow, "XDefaultRootWindow");
        x.find (translateCoordinates, "XTranslateCoordinates");
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // A display without the extension is closed again, and the pointer is fetched only after
        // that, so isOpen() answers for both conditions at once. Without a display the query is
        // not made at all.
        if (x.getDisplay() != nullptr && ! queryExtension (x.getDisplay(), &eventBase, &errorBase, &major, &minor))
            x.close();
        display = x.getDisplay();
    }

    XConnection x;
    Display* display = nullptr;
    int (*syncDisplay) (Display*, Bool) = nullptr;
    KeyCode (*keysymToKeycode) (Display*, KeySym) = nullptr;
    Bool (*queryExtension) (Display*, int*, int*, int*, int*) = nullptr;
    int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton) (Display*, unsigned int, Bool, unsigned long) = nullptr;
    int (*fakeKey) (Display*, unsigned int, Bool, unsigned long) = nullptr;
    Window (*defaultRootWindow) (Display*) = nullptr;
    Bool (*translateCoordinates) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
};

namespace
{
// For the test extension, screen -1 is the one the pointer is on at the moment.
constexpr int currentScreen = -1;
// The delay in milliseconds before the server acts on an event; zero means at once.
constexpr unsigned long now = 0;

// X counts the middle button as 2 and the right one as 3. Right is tested first, so flags holding
// both left and right give 3, and flags with no button give the left one.
unsigned int buttonNumber (juce::ModifierKeys button)
{
    if (button.isRightButtonDown())
        return Button3;
    if (button.isMiddleButtonDown())
        return Button2;
    return Button1;
}
} // namespace

ScreenInput::ScreenInput() : connection (std::make_unique<Connection>()) {}

// Defined here because the unique_ptr can only delete Connection where the type is complete.
ScreenInput::~ScreenInput() = default;

bool ScreenInput::isOpen() const
{
    return connection->display != nullptr;
}

void ScreenInput::sync()
{
    // XSync sends the buffered requests and waits for the server to process them; False keeps
    // events that have arrived in the queue. Callers check isOpen() first, as a display is
    // required here.
    connection->syncDisplay (connection->display, False);
}

void ScreenInput::moveToScreen (juce::Point<int> physical)
{
    if (! isOpen())
        return;
    connection->fakeMotion (connection->display, currentScreen, physical.x, physical.y, now);
    sync();
}

void ScreenInput::moveTo (juce::Component& component, juce::Point<int> position)
{
    auto* peer = component.getPeer();
    if (peer == nullptr || ! isOpen())
        return;
    // Placed from where the server has the window: a window manager that frames it may put it
    // elsewhere than the framework believes it to be.
    const auto inWindow =
        peer->getComponent().getLocalPoint (&component, position).toDouble() * peer->getPlatformScaleFactor();
    // The point is now in physical pixels of the window, and the server adds the window's place on
    // the root. With scale 2, a component at (10, 20) and position (5, 5) give (30, 50); a window
    // at (100, 80) makes that (130, 130).
    int x = 0, y = 0;
    Window child = 0;
    connection->translateCoordinates (connection->display, (Window) peer->getNativeHandle(),
                                      connection->defaultRootWindow (connection->display),
                                      juce::roundToInt (inWindow.x), juce::roundToInt (inWindow.y), &x, &y, &child);
    moveToScreen ({ x, y });
}

void ScreenInput::sendButton (juce::ModifierKeys button, bool isPress)
{
    if (! isOpen())
        return;
    connection->fakeButton (connection->display, buttonNumber (button), isPress ? True : False, now);
    sync();
}

void ScreenInput::pressButton (juce::ModifierKeys button)
{
    sendButton (button, true);
}

void ScreenInput::releaseButton (juce::ModifierKeys button)
{
    sendButton (button, false);
}

void ScreenInput::click (juce::Component& component, juce::Point<int> position, juce::ModifierKeys button)
{
    moveTo (component, position);
    pressButton (button);
    releaseButton (button);
}

void ScreenInput::clickOn (juce::Component& component, juce::ModifierKeys button)
{
    click (component, component.getLocalBounds().getCentre(), button);
}

void ScreenInput::sendKey (int key, bool isPress)
{
    if (! isOpen())
        return;
    // The server takes key codes, not symbols, and a key has one code for all its symbols: 'a' and
    // 'A' usually share one, so Shift has to be pressed as a key of its own.
    const auto code = connection->keysymToKeycode (connection->display, (KeySym) key);
    connection->fakeKey (connection->display, code, isPress ? True : False, now);
    sync();
}

void ScreenInput::pressKey (int key)
{
    sendKey (key, true);
}

void ScreenInput::releaseKey (int key)
{
    sendKey (key, false);
}

void ScreenInput::typeKey (int key)
{
    pressKey (key);
    releaseKey (key);
}
} // namespace testsupport
