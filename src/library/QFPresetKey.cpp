/*
 * Checks, splits and builds preset keys by their first character; display and building do no
 * safety check, so a key from either source must pass isSafe before it becomes a path.
 */
#include "library/QFPresetKey.h"
#include "core/qfl/SafePath.h"

bool QFPresetKey::isSafe (const juce::String& key)
{
    if (isUserKey (key))
        return qfl::SafePath::isSafeName (key.substring (1));
    if (! isPackKey (key))
        return false;

    const auto components = juce::StringArray::fromTokens (key.substring (1), "/", {});
    for (const auto& component : components)
        if (! qfl::SafePath::isSafeName (component))
            return false;
    return true;
}

juce::String QFPresetKey::getDisplayName (const juce::String& key)
{
    // Only the first "/" splits: "IFunk/Bass/Low" shows as "Bass/Low".
    if (isPackKey (key))
        return key.containsChar ('/') ? key.fromFirstOccurrenceOf ("/", false, false) : key;
    return key.substring (1);
}

juce::String QFPresetKey::makePackKey (const juce::String& packName, const juce::String& presetName)
{
    return juce::String::charToString (packPrefix) + packName + "/" + presetName;
}
