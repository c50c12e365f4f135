#pragma once

#include <juce_core/juce_core.h>

/** Whether a folder is one the library itself owns, checked before any recursive delete, move or
    archive of it, whatever the caller computed: it lies strictly inside the data folder or the
    sample library, as the disk resolves them, and neither is nor holds the home or documents
    folder. */
class QFOwnedFolders
{
public:
    static bool isOwned (const juce::File& folder, const juce::File& sampleLibrary);

    /** Deletes the folder and everything in it only when it is owned; false when refused or failed. */
    static bool deleteRecursively (const juce::File& folder, const juce::File& sampleLibrary);

private:
    static bool holdsAUserFolder (const juce::File& folder);
};
