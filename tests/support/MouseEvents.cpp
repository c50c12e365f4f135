/*
 * Offers two ways to send mouse input to a component. The free functions build an event and call
 * the handlers directly, while DesktopWindow passes positions and buttons to the component's
 * window peer and lets the framework work out presses, releases and hovering. All of the window's
 * gestures go through send, which keeps an artificial clock, so their spacing does not depend on
 * how fast the test runs.
 */
#include "support/MouseEvents.h"

#include "support/XLibraries.h"

namespace testsupport
{
juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers,
                                 int numberOfClicks)
{
    const auto now = juce::Time::getCurrentTime();
    // The press and the event share one time and one position, and the last argument says that the
    // mouse has not moved since the press.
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
    // A mouseDown handler may delete the target; the safe pointer then turns null and mouseUp is
    // skipped.
    juce::Component::SafePointer<juce::Component> safe (&target);
    target.mouseDown (makeMouseEvent (target, position, modifiers));
    if (safe != nullptr)
        target.mouseUp (makeMouseEvent (target, position, {}));
}

bool DesktopWindow::isDisplayAvailable()
{
    // Only checks that the variable is set; it does not try to connect.
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// The content is held by reference and must outlive this object.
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
    // The content may have left the desktop during the test, for example through its own handler.
    if (content.isOnDesktop())
        content.removeFromDesktop();
}

juce::ComponentPeer& DesktopWindow::getPeer() const
{
    // Valid only while the content is on the desktop, since without a peer there is nothing to
    // refer to.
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
    // The move arrives first with no button held, so the framework knows what is under the mouse
    // before the button goes down.
    move (position);
    send (position, button);
}

void DesktopWindow::drag (juce::Point<int> position)
{
    // Keeps the left button set as in the press; a send without it would count as a release.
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
    // The first press comes at the usual spacing, then up, down and up follow 50 ms apart, so the
    // second press is 100 ms after the first.
    press (position);
    for (const auto modifiers : { juce::ModifierKeys(), left, juce::ModifierKeys() })
        send (position, modifiers, withinDoubleClickTime);
}

void DesktopWindow::clickOn (juce::Component& inside)
{
    // Converts the centre from the inner component's coordinates to the content's, which click
    // expects.
    click (content.getLocalPoint (&inside, inside.getLocalBounds().getCentre()));
}
} // namespace testsupport
