#pragma once

#include <juce_core/juce_core.h>

/** Preset keys: "U" + name for a user preset, "I" + pack + "/" + name for a preset of a pack.

    Keys also arrive from outside (host states, the library index), so a key names a file only when
    it is safe: a user key is one path component, a pack key one or more joined by "/", and every
    component is a safe name (qfl::SafePath). Any other first character is not a preset key. */
class QFPresetKey
{
public:
    static constexpr juce::juce_wchar userPrefix = 'U';
    static constexpr juce::juce_wchar packPrefix = 'I';

    static bool isUserKey (const juce::String& key) noexcept { return key[0] == userPrefix; }
    static bool isPackKey (const juce::String& key) noexcept { return key[0] == packPrefix; }

    /** True when the key can name a file below its own folder. */
    static bool isSafe (const juce::String& key);

    /** The name shown: for a pack key the text after its first "/" (the whole key when there is
        none), for any other key the key without its first character. */
    static juce::String getDisplayName (const juce::String& key);

    /** The pack key of a pack name and a preset name. */
    static juce::String makePackKey (const juce::String& packName, const juce::String& presetName);
};
