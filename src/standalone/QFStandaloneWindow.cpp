#include "standalone/QFStandaloneWindow.h"

#include "core/QFProductIdentity.h"
#include "processor/QFManager.h"
#include "window/QFEditor.h"

QFStandaloneWindow::QFStandaloneWindow()
    : juce::DocumentWindow (juce::String (QFProductIdentity::name), juce::Colour (backgroundColour),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (false);
    // The keys belong to the editor, which plays them. A window that wanted the keyboard focus
    // itself would take it from the editor: a click on what wants none (a menu row) hands the
    // focus up to the nearest holder that wants it, and the window system's focus arriving at the
    // window gives it to the window.
    setWantsKeyboardFocus (false);

    holder = std::make_unique<QFStandaloneHolder>();

    // The editor stays the holder's; the window resizes with it from now on.
    setContentNonOwned (&holder->getEditor(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

QFStandaloneWindow::~QFStandaloneWindow()
{
    clearContentComponent();
    holder.reset();
}

void QFStandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}
