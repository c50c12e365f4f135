#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps only what may stand in a group's name, which is also its file name: letters and digits of
    any script and the characters " -_()". Typed names pass it as the name editor's input filter;
    names taken from dropped files and from the random-name list pass filter(). */
class QFGroupNameFilter : public juce::TextEditor::InputFilter
{
public:
    static constexpr const char* allowedCharacters = " -_()";

    static juce::String filter (const juce::String& text);

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;
};
