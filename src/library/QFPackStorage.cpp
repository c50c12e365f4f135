/*
 * Works out which folders and groups belong to a pack, deletes them when the pack goes, and keeps
 * the names that running imports have claimed. Folders come from joining a stored name onto a
 * parent folder; a refused name gives an empty file, which the deleting methods take as nothing to
 * delete. The pack list is a reference to the manager's own, so a removed pack must have left it
 * before the deleting methods run: its own entry would otherwise count as another user and keep
 * its folders and groups.
 */
#include "library/QFPackStorage.h"

#include "core/QFDocumentTypes.h"
#include "core/QFOwnedFolders.h"
#include "core/QFStoredNames.h"
#include "core/qfl/SafePath.h"
#include "library/QFArchiveSamplesJob.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "library/QFPresetStore.h"

QFPackStorage::QFPackStorage (QFLibraryContext& owner, juce::CriticalSection& managerLock, Library libraryMembers)
    : context (owner), lock (managerLock), library (libraryMembers)
{
}

juce::File QFPackStorage::getPackSampleFolder (const Pack& pack) const
{
    // The path is copied under the lock and joined afterwards, so a caller that does not hold the
    // lock itself does not keep it during the join.
    juce::File libraryPath;
    {
        const juce::ScopedLock sl (lock);
        libraryPath = library.libraryPath;
    }
    // The join refuses an empty name, which would be "Imported Samples" itself, every pack's samples.
    if (libraryPath == juce::File())
        return {};
    return qfl::SafePath::join (libraryPath.getChildFile (QFLibraryManager::importedSamplesFolderName),
                                pack.sampleFolder);
}

bool QFPackStorage::isPackUsingArchivedSamples (juce::int16 packIndex) const
{
    const auto& packs = library.packs;
    juce::File folder;
    {
        // getPackSampleFolder takes the same lock again, which a JUCE critical section lets one
        // thread do. The look at the disk waits until the lock is released. An index of -1,
        // meaning no pack, gives false.
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return false;
        folder = getPackSampleFolder (packs[(size_t) packIndex]);
    }
    return QFLibraryManager::ArchiveSamplesJob::holdsOnlyTheArchive (folder);
}

//==================================================================================================

bool QFPackStorage::isNameTaken (const juce::String& packName) const
{
    // Names differing only in letter case would give the two packs one set of preset keys.
    const auto& packs = library.packs;
    const auto sameName = [&packName] (const juce::String& name) { return name.equalsIgnoreCase (packName); };
    return std::any_of (packs.begin(), packs.end(), [&] (const Pack& p) { return sameName (p.name); })
           || std::any_of (packNamesBeingImported.begin(), packNamesBeingImported.end(), sameName);
}

void QFPackStorage::claimImportName (const juce::String& name)
{
    packNamesBeingImported.add (name);
}

void QFPackStorage::releaseImportName (const juce::String& name)
{
    // Removal compares the exact spelling, unlike isNameTaken, so a claim must be released with
    // the same text it was made with.
    packNamesBeingImported.removeString (name);
}

//==================================================================================================

void QFPackStorage::deletePackFolders (const Pack& removed, bool alsoSamples)
{
    // The names bind to the members of Library in their declared order.
    const auto& [libraryPath, userPresets, packs, presets] = library;
    const auto sameName = [] (const juce::String& name)
    { return [name] (const Pack& pack) { return pack.name.equalsIgnoreCase (name); }; };

    // A folder another pack also names stays with that pack.
    if (const auto presetFolder = qfl::SafePath::join (presets.getImportedPresetFolder(), removed.name);
        presetFolder != juce::File() && std::none_of (packs.begin(), packs.end(), sameName (removed.name)))
        QFOwnedFolders::deleteRecursively (presetFolder, libraryPath);

    // Packs are compared by the resulting folder, not by pack name, so two differently named packs
    // that share one sample folder keep it until the last of them goes.
    const auto samples = getPackSampleFolder (removed);
    if (! alsoSamples || samples == juce::File()
        || std::any_of (packs.begin(), packs.end(),
                        [this, &samples] (const Pack& pack) { return getPackSampleFolder (pack) == samples; }))
        return;

    // The folder lies inside "Imported Samples" as the disk resolves it: the join saw to that.
    QFOwnedFolders::deleteRecursively (samples, libraryPath);
}

// If the removed pack named groups "A" and "B" and a user preset still names "B", only "A" can go,
// and only when its samples all lie in the pack's own folder.
void QFPackStorage::removeGroupsOfPack (const Pack& removed, const QFKeySet& groupsNamed)
{
    const auto& [libraryPath, userPresets, packs, presets] = library;
    if (groupsNamed.empty())
        return;

    QFKeySet stillNamed;
    std::vector<juce::String> remaining (userPresets.begin(), userPresets.end());
    for (const auto& pack : packs)
        remaining.insert (remaining.end(), pack.presets.begin(), pack.presets.end());
    for (const auto& key : remaining)
        for (const auto& group : presets.getPresetGroupNames (key))
            if (group.isNotEmpty())
                stillNamed.insert (group);

    // A pack without a sample folder of its own gives an empty file here, and then no group is
    // removed.
    const auto samples = getPackSampleFolder (removed);
    for (const auto& key : groupsNamed)
        if (stillNamed.count (key) == 0 && samples != juce::File() && isGroupMadeOfSamplesIn (key, samples))
            context.getGroupManager().removeGroup (key);
}

bool QFPackStorage::isGroupMadeOfSamplesIn (const juce::String& groupKey, const juce::File& folder)
{
    auto& groups = context.getGroupManager();
    const auto group = QFLibraryDocument::read (groups.getGroupFile (groupKey), QFDocumentTypes::groupTypeId);
    if (group == nullptr)
        return false;

    // Counted so that a group without a single sample reference does not pass as made of this
    // folder's samples.
    int references = 0;
    for (const auto* sound : group->getChildIterator())
    {
        for (int i = 0; i < sound->getNumAttributes(); ++i)
        {
            if (! QFStoredNames::isSampleReference (sound->getAttributeName (i)))
                continue;
            // The stored text may be relative, so it is resolved to a file before the folder test.
            // One sample outside the folder settles the answer.
            const auto sample = groups.getSampleFile (sound->getAttributeValue (i)).getFile();
            if (! sample.isAChildOf (folder))
                return false;
            ++references;
        }
    }
    return references > 0;
}
