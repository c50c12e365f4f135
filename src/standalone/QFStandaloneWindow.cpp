#include "standalone/QFStandaloneWindow.h"

#include "core/QFProductIdentity.h"
#include "processor/QFManager.h"
#include "window/QFEditor.h"

QFStandaloneWindow::QFStandaloneWindow()
    : juce::DocumentWindow (juce::String (QFProductIdentity::name), juce::Colour (backgroundColour),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (false);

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
