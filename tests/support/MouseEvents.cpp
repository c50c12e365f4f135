#include "support/MouseEvents.h"

#include <dlfcn.h>

namespace testsupport
{
namespace
{
/** Xlib's default error handler ends the process, and without a window manager (under Xvfb) the
    framework's window set-up draws harmless errors. The framework installs a forgiving handler
    only in applications, so the tests install their own, through the library the framework
    loaded at run time. */
void ignoreXErrors()
{
    static const bool installed = []
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        void* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (xlib == nullptr)
            xlib = dlopen ("libX11.so.6", RTLD_LAZY);
        if (xlib == nullptr)
            return false;
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (installed);
}
} // namespace

juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers,
                                 int numberOfClicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, numberOfClicks,
                             false);
}

juce::MouseEvent makeDragEvent (juce::Component& target, juce::Point<float> downPosition, juce::Point<float> position,
                                juce::ModifierKeys modifiers)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, 1, true);
}

void sendClick (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    juce::Component::SafePointer<juce::Component> safe (&target);
    target.mouseDown (makeMouseEvent (target, position, modifiers));
    if (safe != nullptr)
        target.mouseUp (makeMouseEvent (target, position, {}));
}

bool DesktopWindow::isDisplayAvailable()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

DesktopWindow::DesktopWindow (juce::Component& contentToShow) : content (contentToShow)
{
    jassert (isDisplayAvailable());
    ignoreXErrors();
    content.addToDesktop (0);
    content.setVisible (true);
    time = juce::Time::currentTimeMillis();
}

DesktopWindow::~DesktopWindow()
{
    if (content.isOnDesktop())
        content.removeFromDesktop();
}

juce::ComponentPeer& DesktopWindow::getPeer() const
{
    return *content.getPeer();
}

void DesktopWindow::send (juce::Point<int> position, juce::ModifierKeys modifiers, int millisecondsAfterLast)
{
    // By default each event well after the last, so that no two read as a double click.
    time += millisecondsAfterLast;
    getPeer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), modifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
}

void DesktopWindow::move (juce::Point<int> position)
{
    send (position, {});
}

void DesktopWindow::press (juce::Point<int> position, juce::ModifierKeys button)
{
    move (position);
    send (position, button);
}

void DesktopWindow::drag (juce::Point<int> position)
{
    send (position, juce::ModifierKeys::leftButtonModifier);
}

void DesktopWindow::release (juce::Point<int> position)
{
    send (position, {});
}

void DesktopWindow::click (juce::Point<int> position, juce::ModifierKeys button)
{
    press (position, button);
    release (position);
}

void DesktopWindow::doubleClick (juce::Point<int> position)
{
    constexpr int withinDoubleClickTime = 50;
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    press (position);
    for (const auto modifiers : { juce::ModifierKeys(), left, juce::ModifierKeys() })
        send (position, modifiers, withinDoubleClickTime);
}

void DesktopWindow::clickOn (juce::Component& inside)
{
    click (content.getLocalPoint (&inside, inside.getLocalBounds().getCentre()));
}
} // namespace testsupport
