#pragma once

#include "library/QFLibraryManager.h"

#include <vector>

class QFPresetStore;

/** What the packs keep on disk besides their presets' files: their sample folders in "Imported
    Samples" (loose or archived), the names running imports have claimed, and the preset folder,
    sample folder and groups a removed pack takes with it. The packs are the manager's. */
class QFPackStorage
{
public:
    using Pack = QFLibraryManager::Pack;

    /** What the storage reads of the manager. */
    struct Library
    {
        const juce::File& libraryPath;
        const QFKeySet& userPresets;
        const std::vector<Pack>& packs;
        const QFPresetStore& presets;
    };

    QFPackStorage (QFLibraryContext& context, juce::CriticalSection& managerLock, Library library);

    /** The pack's folder in "Imported Samples"; empty when its sample folder name is empty or not
        a single folder name (the pack then has no samples of its own). */
    juce::File getPackSampleFolder (const Pack& pack) const;
    /** True when the pack's sample folder holds exactly one file, "samples.pmsample". */
    bool isPackUsingArchivedSamples (juce::int16 packIndex) const;

    /** True when a pack or a running import has the name, letter case aside; the caller holds the
        lock. */
    bool isNameTaken (const juce::String& name) const;
    /** Claims the name for a running import until it is released; the caller holds the lock for
        both. */
    void claimImportName (const juce::String& name);
    void releaseImportName (const juce::String& name);

    /** Deletes the folders of a pack removed from the list that no remaining pack also names. */
    void deletePackFolders (const Pack& removed, bool alsoSamples);
    /** Removes the groups that came with a removed pack and no remaining preset names. */
    void removeGroupsOfPack (const Pack& removed, const QFKeySet& groupsNamed);

private:
    /** True when every sample reference of the group lies in the folder (and it has one). */
    bool isGroupMadeOfSamplesIn (const juce::String& groupKey, const juce::File& folder);

    QFLibraryContext& context;
    juce::CriticalSection& lock;
    Library library;
    /** Names claimed by running imports (under the manager lock), so that two imports of one pack
        never write into the same folders. */
    juce::StringArray packNamesBeingImported;

    JUCE_DECLARE_NON_COPYABLE (QFPackStorage)
};
