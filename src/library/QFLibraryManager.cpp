#include "library/QFLibraryManager.h"

QFLibraryManager::QFLibraryManager (QFManager& owner) : manager (owner)
{
    juce::ignoreUnused (manager);
}

void QFLibraryManager::loadPreset (const juce::String& key)
{
    setLoadedPreset (key);
}

void QFLibraryManager::setLoadedPreset (const juce::String& key)
{
    loadedPreset = key;
}

// The library's own issue adds the notification each of these sends when the value changes.
void QFLibraryManager::setSelectedPackIndex (short index)
{
    selectedPackIndex = index;
}
void QFLibraryManager::setBrowserFolder (FolderId folder)
{
    browserFolder = folder;
}
void QFLibraryManager::setPresetFilterCategory (juce::uint8 category)
{
    presetFilterCategory = category;
}
void QFLibraryManager::loadContent() {}
