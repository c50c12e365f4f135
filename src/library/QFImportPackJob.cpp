/*
 * Unpacks a sound pack archive into the user's library on a pool thread and adds the pack to the
 * manager's list. The work is a chain of steps that ends at the first failure, and later steps use
 * what earlier ones left in the members: the sample files by position, then the stored group keys,
 * then the presets that refer to both. Files, folders, groups and replaced presets are recorded as
 * they are made, so that a failed or stopped import can be undone. The manager's lock is held only
 * to claim or release the pack's name and to publish the finished pack.
 */
#include "library/QFImportPackJob.h"

#include "core/QFDocumentTypes.h"
#include "core/QFOwnedFolders.h"
#include "core/QFStoredNames.h"
#include "core/qfl/GuardedImage.h"
#include "core/qfl/SafePath.h"
#include "library/QFGroupArchive.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "library/QFPackStorage.h"
#include "library/QFPresetKey.h"
#include "session/QFPopupController.h"

#include <atomic>

namespace
{
/** A preset file that was there before waits under its name with this added. */
const juce::String putAsideSuffix (".replaced");
// The start value and the three shares add up to 1.0, so a changed share needs another adjusted to
// match.
constexpr double startProgress = 0.1;
constexpr double samplesShare = 0.5;
constexpr double groupsShare = 0.2;
constexpr double presetsShare = 0.2;
} // namespace

// progressValue is dereferenced at once and then used by the job and its popup, so it must not be
// null and must outlive both.
QFLibraryManager::ImportPackJob::ImportPackJob (QFLibraryManager& owner, QFLibraryContext& instance, juce::URL url,
                                                double* progressValue, std::shared_ptr<ScopedNoScreensaver> guard)
    : juce::ThreadPoolJob (jobName),
      manager (owner),
      context (instance),
      packUrl (std::move (url)),
      progress (progressValue),
      keepAwake (std::move (guard)),
      managerAlive (&owner)
{
    std::atomic_ref<double> (*progress).store (0.0);
}

juce::ThreadPoolJob::JobStatus QFLibraryManager::ImportPackJob::runJob()
{
    std::atomic_ref<double> (*progress).store (startProgress);
    context.getPopupController().addPopupMessage (QFPopupType::loadingProgress, {}, {}, progress);

    // A failed step has already undone the import through fail, so nothing is left to do here when
    // this is false.
    if (importPack())
        finishImport();

    manager.jobEnded (this);
    return jobHasFinished;
}

// The order matters. The name is claimed before a folder is made, so a refused pack leaves the
// disk alone; extractImages checks the sections the later steps use without a null check; samples
// come before groups and groups before presets, because references are rewritten from the earlier
// results.
bool QFLibraryManager::ImportPackJob::importPack()
{
    return openArchive() && readPackRecord() && claimPackName() && makeFolders() && extractImages() && extractSamples()
           && storeGroups() && storePresets();
}

//==================================================================================================
// The pack document and the pack's place

bool QFLibraryManager::ImportPackJob::openArchive()
{
    // Only files of this machine: nothing is fetched from elsewhere.
    libraryFolder = manager.getLibraryPath();
    if (! packUrl.isLocalFile() || libraryFolder == juce::File())
        return fail (Failure::damaged);

    const auto importedSamples = libraryFolder.getChildFile (importedSamplesFolderName);
    archive = QFPackArchive::open (packUrl.getLocalFile(), QFPackArchive::freeBytesFor (importedSamples));
    return archive.result == QFPackArchive::OpenResult::opened || fail (Failure::damaged);
}

bool QFLibraryManager::ImportPackJob::readPackRecord()
{
    pack.loadFromXml (archive.pack.get(), {});
    // From here on the failure popup can name the pack.
    errorText = pack.name;

    // The name becomes a folder of the presets and of the samples.
    presetFolder = qfl::SafePath::join (manager.getImportedPresetFolder(), pack.name);
    sampleFolder = qfl::SafePath::join (libraryFolder.getChildFile (importedSamplesFolderName), pack.name);
    // An empty file from join means the name cannot serve as a folder name.
    return (presetFolder != juce::File() && sampleFolder != juce::File()) || fail (Failure::damaged);
}

// Test and claim happen in one hold of the lock; otherwise two imports of the same pack could both
// find the name free.
bool QFLibraryManager::ImportPackJob::claimPackName()
{
    const juce::ScopedLock sl (manager.lock);
    if (manager.packStorage->isNameTaken (pack.name))
        return fail (Failure::nameTaken);

    manager.packStorage->claimImportName (pack.name);
    nameClaimed = true;
    return true;
}

// The flag keeps a job that was refused for a taken name from releasing a claim it never made.
// finishImport calls this with the lock already held, which works because a juce::CriticalSection
// can be entered again by its own thread.
void QFLibraryManager::ImportPackJob::releasePackName()
{
    if (! nameClaimed)
        return;
    const juce::ScopedLock sl (manager.lock);
    manager.packStorage->releaseImportName (pack.name);
    nameClaimed = false;
}

bool QFLibraryManager::ImportPackJob::makeFolders()
{
    for (const auto* folder : { &presetFolder, &sampleFolder })
    {
        // Must come before createDirectory: once the folder exists it no longer counts as created
        // by this import and would stay behind after a failure.
        rememberCreatedFolder (*folder);
        if (! folder->createDirectory().wasOk())
            return fail (Failure::damaged);
    }
    return true;
}

//==================================================================================================
// Images and samples

bool QFLibraryManager::ImportPackJob::extractImages()
{
    const auto& root = *archive.pack;
    if (! extractImage (root.getStringAttribute (QFStoredNames::iconAttribute), pack.icon, false)
        || ! extractImage (root.getStringAttribute (QFStoredNames::coverAttribute), pack.cover, true))
        return false;

    // storeGroups, extractSamples and storePresets dereference these sections unchecked, so a pack
    // lacking one ends here.
    for (const auto* tag :
         { QFStoredNames::packSamplesTag, QFStoredNames::packGroupsTag, QFStoredNames::packPresetsTag })
        if (root.getChildByName (tag) == nullptr)
            return fail (Failure::damaged);
    return true;
}

// Only an unsafe name fails the import. A picture that is absent, cannot be unpacked or cannot be
// read leaves the slot empty and the import goes on.
bool QFLibraryManager::ImportPackJob::extractImage (const juce::String& name, Pack::ImageSlot& slot, bool cover)
{
    slot.clear();
    if (cover)
        pack.blurredCover.clear();
    if (name.isEmpty())
        return true;
    const auto named = qfl::SafePath::join (manager.getImageCacheFolder(), name);
    if (named == juce::File())
        return fail (Failure::damaged);

    const auto index = archive.reader->getIndexOfFileName (name);
    if (index < 0)
        return true;

    rememberCreatedFolder (manager.getImageCacheFolder());
    // Packs share the cache folder, so a picture whose name is in use there gets a numbered name
    // instead of overwriting another pack's.
    const auto target = named.getNonexistentSibling (true);
    if (! archive.reader->uncompressEntryToFile (index, target))
        return true; // the pack shows no image
    if (! qfl::GuardedImage::loadFrom (target).isValid())
    {
        // Checked before anything shows it; the pack shows the default picture instead.
        target.deleteFile();
        imageRefused = true;
        return true;
    }
    createdFiles.add (target);

    const auto imageName = cover ? coverImageName : iconImageName;
    // The functions hold copies of the file and name and nothing of the job, because the pack
    // keeps them after the job has ended.
    slot = { target.getFileName(), [target, imageName] (int width, int height)
             { return createCoverImage (target, imageName, width, height); } };
    if (cover)
        pack.blurredCover = { target.getFileName(), [target] (int width, int height) {
                                 return createBlurredImage (target, coverImageName, blurredImageName, width, height);
                             } };
    return true;
}

// Adds one entry to soundFiles per listed sound, an empty file where the archive has no sample,
// because groups and presets refer to sounds by position. With the second of three missing,
// position 2 still finds the third file and position 1 resolves to no reference.
bool QFLibraryManager::ImportPackJob::extractSamples()
{
    const auto* sounds = archive.pack->getChildByName (QFStoredNames::packSamplesTag);
    const auto count = sounds->getNumChildElements();
    std::set<juce::String> usedNames;
    for (const auto* sound : sounds->getChildIterator())
    {
        if (stopRequested())
            return fail (Failure::stopped);

        const auto name = sound->getAllSubText();
        if (! qfl::SafePath::isSafeName (name))
            return fail (Failure::damaged);

        juce::File target;
        const auto index =
            archive.reader->getIndexOfFileName (QFPackArchive::sampleEntryName ((int) soundFiles.size()));
        if (index >= 0)
        {
            // A sample that does not arrive whole means a damaged pack, not a pack without it.
            target = qfl::SafePath::join (sampleFolder, QFPackArchive::makeUniqueName (name, usedNames, sampleFolder));
            if (target == juce::File() || ! archive.reader->uncompressEntryToFile (index, target))
                return fail (Failure::damaged);
            createdFiles.add (target);
        }
        soundFiles.push_back (target);
        // With 20 sounds each one adds 0.5 / 20 = 0.025.
        advanceProgress (samplesShare / juce::jmax (1, count));
    }
    return true;
}

//==================================================================================================
// Groups and presets

bool QFLibraryManager::ImportPackJob::storeGroups()
{
    auto* groups = archive.pack->getChildByName (QFStoredNames::packGroupsTag);
    const auto count = groups->getNumChildElements();
    // Read once, then extended by storeGroup, so groups of the same pack cannot take each other's
    // keys either.
    auto takenKeys = existingGroupKeys();
    for (auto* group : groups->getChildIterator())
    {
        if (stopRequested())
            return fail (Failure::stopped);
        if (! storeGroup (*group, takenKeys))
            return false;
        advanceProgress (groupsShare / juce::jmax (1, count));
    }
    return true;
}

bool QFLibraryManager::ImportPackJob::storeGroup (juce::XmlElement& group, QFKeySet& takenKeys)
{
    const auto key = group.getStringAttribute (QFStoredNames::nameAttribute);
    // An empty key is refused here as well, since its first character is the null character.
    if (key[0] != QFGroupManager::keyPrefix || ! qfl::SafePath::isSafeName (key.substring (1)))
        return fail (Failure::damaged);

    bool namesSample = false;
    // The call stands left of the || on purpose: the other way round, sounds after the first hit
    // would be skipped and keep their archive positions.
    for (auto* sound : group.getChildIterator())
        namesSample = rewriteReferences (*sound) || namesSample;

    // A group without samples is not stored; presets that name it lose the name.
    auto& storedKey = groupKeys.emplace (key.toLowerCase(), juce::String()).first->second;
    if (! namesSample)
        return true;

    // Never over a group of the user's, nor over one this import stored already.
    auto unique = key;
    // With "GBass" and "GBass(1)" taken, n = 1 is refused and the group becomes "GBass(2)".
    for (int n = 1; takenKeys.count (unique) > 0; ++n)
        unique = key + "(" + juce::String (n) + ")";

    // saveImportedGroup takes the key from this attribute and replaces a group that already has
    // it, so the unique key must be set first.
    group.setAttribute (QFStoredNames::nameAttribute, unique);
    rememberCreatedFolder (context.getGroupManager().getGroupsFolder());
    if (! context.getGroupManager().saveImportedGroup (&group))
        return fail (Failure::damaged);

    createdGroups.add (unique);
    takenKeys.insert (unique);
    // When two groups of the pack share a key, presets follow the first one stored.
    if (storedKey.isEmpty())
        storedKey = unique;
    return true;
}

QFKeySet QFLibraryManager::ImportPackJob::existingGroupKeys() const
{
    // The manager's keys may not have been read from the folder yet.
    auto& groupManager = context.getGroupManager();
    auto keys = groupManager.getGroups();
    // Every entry counts, whatever its extension, and folders too: "Bass.pmgrp" and a folder
    // "Bass" both reserve "GBass".
    for (const auto& entry : juce::RangedDirectoryIterator (groupManager.getGroupsFolder(), false, "*",
                                                            juce::File::findFilesAndDirectories))
        keys.insert (juce::String::charToString (QFGroupManager::keyPrefix)
                     + entry.getFile().getFileNameWithoutExtension());
    return keys;
}

bool QFLibraryManager::ImportPackJob::storePresets()
{
    const auto* presets = archive.pack->getChildByName (QFStoredNames::packPresetsTag);
    const auto count = presets->getNumChildElements();
    int position = -1;
    for (const auto* entry : presets->getChildIterator())
    {
        // Counted before anything is skipped, because the archive names preset entries by their
        // place in this list.
        ++position;
        if (stopRequested())
            return fail (Failure::stopped);

        const auto name = entry->getStringAttribute (QFStoredNames::nameAttribute);
        if (name.isEmpty())
            continue;
        if (! qfl::SafePath::isSafeName (name) || ! QFPresetKey::isSafe (QFPresetKey::makePackKey (pack.name, name)))
            return fail (Failure::damaged);

        const auto entryName = QFPackArchive::presetEntryName (position);
        if (archive.reader->getIndexOfFileName (entryName) < 0)
            continue;
        advanceProgress (presetsShare / juce::jmax (1, count));

        auto preset = QFPackArchive::readDocument (*archive.reader, entryName);
        // An unreadable preset is left out and the import continues, unlike a damaged sample. The
        // check for layers also lets rewritePreset use that element without testing it.
        if (preset == nullptr || preset->getTagName() != QFDocumentTypes::presetTypeId
            || preset->getChildByName (QFStoredNames::layersTag) == nullptr)
            continue;
        if (! storePreset (name, *preset))
            return false;
    }
    return true;
}

// Writes a preset with its references already rewritten. If a pack holds "Lead" and then "lead",
// the second overwrites the first one's file, and only the first moves a file of the user's aside;
// doing it again would put the pack's own file aside as if it were the user's.
bool QFLibraryManager::ImportPackJob::storePreset (const juce::String& name, juce::XmlElement& preset)
{
    rewritePreset (preset);

    // Names differing only in case are one key, so they share one file.
    const auto [known, isNew] = presetFiles.emplace (name.toLowerCase(), juce::File());
    auto& file = known->second;
    if (isNew)
    {
        file = qfl::SafePath::join (presetFolder, name + QFDocumentTypes::presetFileExtension);
        if (file == juce::File())
            return fail (Failure::damaged);
        if (file.exists())
        {
            const auto aside = file.getSiblingFile (file.getFileName() + putAsideSuffix).getNonexistentSibling();
            if (! file.moveFileTo (aside))
                return fail (Failure::damaged);
            putAside.emplace_back (file, aside);
        }
        // Listed before the write, so that a file left by a failed write is removed too.
        createdFiles.add (file);
    }

    if (! QFLibraryDocument::write (preset, file))
        return fail (Failure::damaged);
    // The key uses the file's spelling, not this entry's, so names differing in case give one
    // preset.
    pack.presets.insert (QFPresetKey::makePackKey (pack.name, file.getFileNameWithoutExtension()));
    return true;
}

void QFLibraryManager::ImportPackJob::rewritePreset (juce::XmlElement& preset) const
{
    auto* layers = preset.getChildByName (QFStoredNames::layersTag);
    for (int layer = 0; layer < numLayers; ++layer)
    {
        // Layers are found by position; a preset with fewer of them yields null here and is left
        // as it is.
        if (auto* layerElement = layers->getChildElement (layer))
            if (auto* sounds = layerElement->getChildByName (QFStoredNames::soundsTag))
                for (auto* sound : sounds->getChildWithTagNameIterator (QFStoredNames::soundTag))
                    rewriteReferences (*sound);

        const auto attribute = QFStoredNames::groupAttribute (layer);
        if (preset.hasAttribute (attribute))
            preset.setAttribute (attribute, importedGroupKey (preset.getStringAttribute (attribute)));
    }
}

// If the pack's "GBass" was stored as "GBass(1)", a preset naming "gbass" gets "GBass(1)". A
// carried group that was not stored gives the empty key, even if the user has a group of that
// name.
juce::String QFLibraryManager::ImportPackJob::importedGroupKey (const juce::String& groupKey) const
{
    if (groupKey.isEmpty())
        return {};

    // A group the pack carries is the pack's own, even where the user has one of that name.
    if (const auto carried = groupKeys.find (groupKey.toLowerCase()); carried != groupKeys.end())
        return carried->second;
    return context.getGroupManager().containsGroup (groupKey) ? groupKey : juce::String();
}

bool QFLibraryManager::ImportPackJob::rewriteReferences (juce::XmlElement& sound) const
{
    bool namesSample = false;
    for (int i = 0; i < sound.getNumAttributes(); ++i)
    {
        const auto name = sound.getAttributeName (i);
        if (! QFStoredNames::isSampleReference (name))
            continue;

        // Anything but a position of an unpacked sample names no file, not even one outside.
        const auto reference = resolveSample (sound.getAttributeValue (i));
        namesSample = namesSample || reference.isNotEmpty();
        // Setting an attribute that exists changes only its value, so the loop's index stays
        // valid.
        sound.setAttribute (name, reference);
    }
    return namesSample;
}

juce::String QFLibraryManager::ImportPackJob::resolveSample (const juce::String& position) const
{
    const auto index = QFGroupArchive::positionOf (position);
    if (! juce::isPositiveAndBelow (index, (int) soundFiles.size()) || ! soundFiles[(size_t) index].existsAsFile())
        return {};
    // Relative to the library folder, the form QFGroupManager::getSampleFile resolves, so
    // references survive a move of the library.
    return soundFiles[(size_t) index].getRelativePathFrom (libraryFolder);
}

//==================================================================================================
// The end

void QFLibraryManager::ImportPackJob::finishImport()
{
    // The point of no return: without these files abortImport could not bring the user's presets
    // back.
    for (const auto& [original, aside] : putAside)
        aside.deleteFile();

    pack.sampleFolder = pack.name;
    juce::int16 index = 0;
    {
        // The pack is listed and its claim released in one hold of the lock, so another import
        // sees either the claim or the listed pack, never a gap between them. The index is read
        // here too, before another thread can add a pack.
        const juce::ScopedLock sl (manager.lock);
        manager.packs.push_back (pack);
        index = (juce::int16) (manager.packs.size() - 1);
        releasePackName();
        manager.saveContent();
    }
    manager.listeners.call (&Listener::packsUpdated);
    if (imageRefused)
        context.getPopupController().addPopupMessage (QFPopupType::failedToLoadImage, {});

    // What the browser shows belongs to the message thread.
    juce::MessageManager::callAsync (
        [alive = managerAlive, index]
        {
            // The manager may be gone by the time the message thread runs this, hence the check;
            // the job itself is not captured.
            if (auto* library = alive.get())
            {
                library->setBrowserFolder (FolderId::sounds);
                library->setSelectedPackIndex (index);
            }
        });
    context.getPopupController().removePopupMessage (QFPopupType::loadingProgress, 0);
}

// Undoes the import and returns false, so a step can end with "return fail (...)" or "condition ||
// fail (...)". A taken name and a damaged pack each raise their own popup; a stopped import raises
// none.
bool QFLibraryManager::ImportPackJob::fail (Failure failure)
{
    if (failure == Failure::nameTaken)
        context.getPopupController().addPopupMessage (QFPopupType::packAlreadyExists, pack.name);
    abortImport (failure == Failure::damaged);
    return false;
}

void QFLibraryManager::ImportPackJob::abortImport (bool showError)
{
    auto& popups = context.getPopupController();
    if (showError)
        popups.addPopupMessage (QFPopupType::failedToImportPack, errorText);

    // Must precede the return of the files put aside: both lists can name the same path, and the
    // other order would delete the user's restored preset.
    for (int i = createdFiles.size(); --i >= 0;)
        createdFiles.getReference (i).deleteFile();
    for (const auto& [original, aside] : putAside)
        aside.moveFileTo (original);
    for (const auto& key : createdGroups)
        context.getGroupManager().removeGroup (key);
    // Last, since these folders may hold files removed above. Deletion takes whatever is inside,
    // which is why only folders that did not exist before the import may be listed.
    for (int i = createdFolders.size(); --i >= 0;)
        QFOwnedFolders::deleteRecursively (createdFolders.getReference (i), libraryFolder);

    createdFiles.clear();
    putAside.clear();
    createdGroups.clear();
    createdFolders.clear();
    releasePackName();
    popups.removePopupMessage (QFPopupType::loadingProgress, 0);
}

bool QFLibraryManager::ImportPackJob::stopRequested()
{
    return shouldExit();
}

// Records the highest folder that is missing, as creating a folder also creates its parents. For
// "Imported Samples/Drums" with neither present, "Imported Samples" is recorded, and undoing
// leaves no empty parent. The second condition ends the climb at the root, which is its own
// parent.
void QFLibraryManager::ImportPackJob::rememberCreatedFolder (const juce::File& folder)
{
    if (folder.exists())
        return;
    auto topmost = folder;
    while (! topmost.getParentDirectory().exists() && topmost.getParentDirectory() != topmost)
        topmost = topmost.getParentDirectory();
    createdFolders.addIfNotAlreadyThere (topmost);
}

void QFLibraryManager::ImportPackJob::advanceProgress (double step)
{
    std::atomic_ref<double> value (*progress);
    // Load and store are separate operations, so this relies on the job being the only writer
    // while it runs. The limit absorbs rounding in the summed steps.
    value.store (juce::jlimit (0.0, 1.0, value.load() + step));
}
