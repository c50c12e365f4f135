/*
 * Copies a text character by character and drops those a group name may not hold, so "Bass/Kick
 * #1" becomes "BassKick 1".
 */
#include "soundeditor/QFGroupNameFilter.h"

juce::String QFGroupNameFilter::filter (const juce::String& text)
{
    const juce::String allowed (allowedCharacters);
    juce::String kept;
    for (auto character : text)
        if (juce::CharacterFunctions::isLetterOrDigit (character) || allowed.containsChar (character))
            kept += juce::String::charToString (character);
    return kept;
}

// Receives only the newly entered piece, not the whole name.
juce::String QFGroupNameFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return filter (newInput);
}
