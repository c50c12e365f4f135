#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The input filter of name editors (presets, groups, packs, patterns): typed or pasted text keeps
    only letters, digits and the allowed characters, so a name never carries a path separator or a
    character that a file system refuses. Text already in the editor is left alone, and no length
    limit applies. */
class QFFileNameFilter : public juce::TextEditor::InputFilter
{
public:
    /** The extra characters every name editor allows. */
    static constexpr const char* nameCharacters = " -_()";

    explicit QFFileNameFilter (const juce::String& allowedCharacters);

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    /** The new input without the characters a name may not hold. */
    juce::String filter (const juce::String& newInput) const;

    const juce::String allowedCharacters;
};
