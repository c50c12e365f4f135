#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace testsupport
{
/** A mouse event for calling a component's handlers directly; the position is in the target's
    own coordinates. No window or display is needed, but nothing tracks hovering: use it for
    components that react in mouseDown/mouseUp themselves, and DesktopWindow for the framework's
    buttons, which click only when the mouse is over them. */
juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position,
                                 juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                 int numberOfClicks = 1);

/** A drag event that started at downPosition and is now at position (target coordinates), marked
    as moved since the press, as the framework sends it once the mouse has moved. */
juce::MouseEvent makeDragEvent (juce::Component& target, juce::Point<float> downPosition, juce::Point<float> position,
                                juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier);

/** mouseDown and then mouseUp on the target, called directly. */
void sendClick (juce::Component& target, juce::Point<float> position,
                juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier);

/** Puts a component on the desktop as a borderless window for as long as it lives, so that mouse
    events take the framework's real route: hit testing, hovering, button clicks. Needs a display
    (the tests run under xvfb-run); check isDisplayAvailable first and skip otherwise. */
class DesktopWindow
{
public:
    static bool isDisplayAvailable();

    explicit DesktopWindow (juce::Component& content);
    ~DesktopWindow();

    /** Moves the mouse there, presses and releases; positions in the content's coordinates. */
    void click (juce::Point<int> position, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);
    void press (juce::Point<int> position, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);
    void release (juce::Point<int> position);
    void move (juce::Point<int> position);
    /** Moves the mouse there with the left button held, after a press. */
    void drag (juce::Point<int> position);
    /** Two left clicks there, close enough in time to count as a double click. */
    void doubleClick (juce::Point<int> position);

    /** Clicks the middle of a component inside the content. */
    void clickOn (juce::Component& inside);

    juce::ComponentPeer& getPeer() const;

private:
    void send (juce::Point<int> position, juce::ModifierKeys modifiers, int millisecondsAfterLast = 1000);

    juce::Component& content;
    juce::int64 time = 0;

    JUCE_DECLARE_NON_COPYABLE (DesktopWindow)
};
} // namespace testsupport
