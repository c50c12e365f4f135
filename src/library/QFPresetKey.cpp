#include "library/QFPresetKey.h"

bool QFPresetKey::isSafe (const juce::String& key)
{
    if (isUserKey (key))
        return isSafeComponent (key.substring (1));
    if (! isPackKey (key))
        return false;

    const auto components = juce::StringArray::fromTokens (key.substring (1), "/", {});
    for (const auto& component : components)
        if (! isSafeComponent (component))
            return false;
    return true;
}

bool QFPresetKey::isSafeComponent (const juce::String& component)
{
    if (component.isEmpty() || component == "." || component == ".." || component.containsChar ('/')
        || component.containsChar ('\\'))
        return false;

    const bool startsWithDrive = juce::CharacterFunctions::isLetter (component[0]) && component[1] == ':';
    if (startsWithDrive)
        return false;

    for (auto c : component)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

juce::String QFPresetKey::getDisplayName (const juce::String& key)
{
    if (isPackKey (key))
        return key.containsChar ('/') ? key.fromFirstOccurrenceOf ("/", false, false) : key;
    return key.substring (1);
}

juce::String QFPresetKey::makePackKey (const juce::String& packName, const juce::String& presetName)
{
    return juce::String::charToString (packPrefix) + packName + "/" + presetName;
}
