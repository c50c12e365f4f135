#include "editor/QFEditor.h"

#include "core/QFColours.h"
#include "processor/QFProcessor.h"

QFEditor::QFEditor (QFProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), popupView (p.getManager().getPopupController())
{
    // The popups cover everything the editor shows, so they are its topmost child.
    addChildComponent (popupView);
    setSize (defaultWidth, defaultHeight);
    popupView.showPopups();
}

QFEditor::~QFEditor() = default;

QFManager& QFEditor::getManager() noexcept
{
    return processor.getManager();
}

void QFEditor::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::darkBackground);
}

void QFEditor::resized()
{
    popupView.setBounds (getLocalBounds());
}
