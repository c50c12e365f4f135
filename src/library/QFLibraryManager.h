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
    /** The browser folder: every preset, the user's presets, or the favourites. */
    enum class FolderId : juce::uint8
    {
        sounds = 0,
        user = 1,
        favourites = 2,
    };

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

    /** The browser's selection. */
    void setSelectedPackIndex (short index);
    void setBrowserFolder (FolderId folder);
    void setPresetFilterCategory (juce::uint8 category);
    short getSelectedPackIndex() const noexcept { return selectedPackIndex; }
    FolderId getBrowserFolder() const noexcept { return browserFolder; }
    juce::uint8 getPresetFilterCategory() const noexcept { return presetFilterCategory; }
    /** Re-reads the library index from disk. Least form: this form keeps no index yet. */
    void loadContent();

    juce::File libraryPath;
    std::set<juce::String> userPresets; // keys, sorted
    std::vector<Pack> packs;

private:
    QFManager& manager;
    juce::String loadedPreset;
    short selectedPackIndex = -1;
    FolderId browserFolder = FolderId::sounds;
    juce::uint8 presetFilterCategory = 0;
};
