#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

class QFManager;

/** The instance's view of the sound library: packs, user presets and the loaded preset.

    This form holds the preset lists and the loaded preset key only; the library's own issue builds
    the index, the folders and the jobs. */
class QFLibraryManager
{
public:
    struct Pack
    {
        juce::String name;
        std::set<juce::String> presets; // preset keys, sorted
    };

    explicit QFLibraryManager (QFManager& owner);

    /** Loads a preset by key ("U" + name, or "I" + pack + "/" + name). */
    void loadPreset (const juce::String& key);

    /** Records a key as loaded without loading anything; the empty text means none. */
    void setLoadedPreset (const juce::String& key);
    const juce::String& getLoadedPreset() const noexcept { return loadedPreset; }

    /** Re-reads the library index from disk. Least form: this form keeps no index yet. */
    void loadContent();

    juce::File libraryPath;
    std::set<juce::String> userPresets; // keys, sorted
    std::vector<Pack> packs;

private:
    QFManager& manager;
    juce::String loadedPreset;
};
