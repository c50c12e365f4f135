/*
 * Gates recursive deletion: an empty folder, or one that is or holds a user folder, is refused
 * before the data folder and sample library are even looked at.
 */
#include "core/QFOwnedFolders.h"

#include "core/QFApplicationDataFolder.h"
#include "core/QFDefaultFolders.h"
#include "core/qfl/SafePath.h"

bool QFOwnedFolders::isOwned (const juce::File& folder, const juce::File& sampleLibrary)
{
    // This comes first because a sample library set high up, say at /, would otherwise make /home
    // count as owned.
    if (folder == juce::File() || holdsAUserFolder (folder))
        return false;
    return qfl::SafePath::isInside (folder, applicationDataFolder())
           || (sampleLibrary != juce::File() && qfl::SafePath::isInside (folder, sampleLibrary));
}

bool QFOwnedFolders::deleteRecursively (const juce::File& folder, const juce::File& sampleLibrary)
{
    return isOwned (folder, sampleLibrary) && folder.deleteRecursively();
}

bool QFOwnedFolders::holdsAUserFolder (const juce::File& folder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The user folder is the first argument, so the test is whether the candidate contains it.
    for (const auto& userFolder : { home, QFDefaultFolders::get().documentsFolder })
        if (userFolder != juce::File() && qfl::SafePath::isSameOrInside (userFolder, folder))
            return true;
    return false;
}
