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

void QFLibraryManager::loadContent() {}
