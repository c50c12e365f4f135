#pragma once

#include "editor/QFDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QFManager;
class QFLibraryManager;

/** The search field of the library page: its text is the library's search filter, and a clear
    button, shown while there is text, empties both. */
class QFSearchBox : public juce::Component
{
public:
    explicit QFSearchBox (QFManager& manager);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor editor;
    QFDrawableButton clearButton { juce::Colours::transparentBlack };

private:
    void textChanged();

    QFManager& manager;
    QFLibraryManager& libraryManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSearchBox)
};
