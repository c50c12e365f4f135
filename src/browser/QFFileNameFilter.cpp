#include "browser/QFFileNameFilter.h"

QFFileNameFilter::QFFileNameFilter (const juce::String& allowed) : allowedCharacters (allowed) {}

juce::String QFFileNameFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return filter (newInput);
}

juce::String QFFileNameFilter::filter (const juce::String& newInput) const
{
    juce::String kept;
    kept.preallocateBytes (newInput.getNumBytesAsUTF8());
    for (auto character = newInput.getCharPointer(); ! character.isEmpty(); ++character)
    {
        const auto c = *character;
        if (juce::CharacterFunctions::isLetterOrDigit (c) || allowedCharacters.containsChar (c))
            kept += c;
    }
    return kept;
}
