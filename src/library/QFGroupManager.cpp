/*
 * Keeps the list of group files on disk and the key of the group each layer uses, and loads,
 * saves, removes, exports and imports groups. A key is one prefix character followed by the file
 * name without its extension; getGroupFile turns it into a path. The list and the current keys are
 * shared between threads under keysLock, which is released before disk access and listener calls.
 * Archive work runs as jobs on a shared pool and captures this manager, so the destructor waits
 * for those jobs.
 */
#include "library/QFGroupManager.h"

#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/QFStoredNames.h"
#include "core/qfl/SafePath.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFGroupArchive.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "library/QFLibraryManager.h"
#include "library/QFPackArchive.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "session/QFEditorState.h"
#include "session/QFPopupController.h"

#include <atomic>

namespace
{
const juce::Identifier groupVersionAttribute ("gv");
const juce::Identifier productVersionAttribute (QFStoredNames::productVersionAttribute);
const juce::Identifier nameAttribute (QFStoredNames::nameAttribute);
constexpr int groupVersion = 1;
// Progress stands at 0.1 while the archive is opened and at 0.2 once extraction is about to start;
// the remaining 0.8 is divided into steps for the samples.
constexpr double importStartProgress = 0.1;
constexpr double importExtractProgress = 0.2;
constexpr double importSamplesShare = 0.8;

void storeProgress (double& progress, double value)
{
    // The popup holds a pointer to this plain double while a pool thread changes it, so the store
    // has to be atomic. Relaxed order is enough, as no other data is published through the value.
    std::atomic_ref<double> (progress).store (value, std::memory_order_relaxed);
}
} // namespace

//==================================================================================================
/** An archive export or import on the pool. Named like the framework's function jobs, since the
    pool treats it as one; the manager finds its own jobs through their owner. */
class QFGroupManager::ArchiveJob : public juce::ThreadPoolJob
{
public:
    ArchiveJob (QFGroupManager& manager, std::function<void (ArchiveJob&)> jobWork)
        : juce::ThreadPoolJob ("lambda"), owner (&manager), work (std::move (jobWork))
    {
    }

    JobStatus runJob() override
    {
        // The work reports its own success or failure; the pool is only told that the job need not
        // run again.
        work (*this);
        return jobHasFinished;
    }

    /** Selects the jobs of one manager. */
    class OfOwner : public juce::ThreadPool::JobSelector
    {
    public:
        explicit OfOwner (const QFGroupManager& manager) : owner (&manager) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            // The pool is shared, so it can hold jobs of other types and of other managers; both
            // are left alone.
            const auto* archiveJob = dynamic_cast<ArchiveJob*> (job);
            return archiveJob != nullptr && archiveJob->owner == owner;
        }

    private:
        const QFGroupManager* owner;
    };

private:
    // Only compared with other pointers, never followed.
    const QFGroupManager* owner;
    std::function<void (ArchiveJob&)> work;
};

//==================================================================================================
QFGroupManager::QFGroupManager (QFLibraryContext& owner, const juce::File& library)
    : context (owner),
      libraryPath (library),
      groupsFolder (QFDefaultFolders::get().groupsFolder),
      pool (qfl::ThreadPool::getSharedInstance())
{
}

QFGroupManager::~QFGroupManager()
{
    // An import or export still running stops at its next sample and cleans up after itself.
    ArchiveJob::OfOwner ownJobs (*this);
    // The jobs use this object through a captured pointer, so destruction must not go on while one
    // runs. A wait that times out is simply repeated.
    while (! pool->removeAllJobs (true, qfl::ThreadPool::removalTimeOutMs, &ownJobs))
    {
    }
}

//==================================================================================================
// Keys

void QFGroupManager::refreshGroupList()
{
    // The folder is read before the lock is taken, so other threads asking for keys do not wait on
    // the disk. Swapping replaces the whole list, which also drops keys whose files are gone.
    auto found = scanGroupsFolder();
    const juce::ScopedLock sl (keysLock);
    groups.swap (found);
    groupListRead = true;
}

QFKeySet QFGroupManager::scanGroupsFolder() const
{
    QFKeySet found;
    for (const auto& entry :
         juce::RangedDirectoryIterator (groupsFolder, false, "*" + QFDocumentTypes::groupFileExtension,
                                        juce::File::findFiles))
    {
        const auto key = juce::String::charToString (keyPrefix) + entry.getFile().getFileNameWithoutExtension();
        // A name that getGroupFile would refuse is left out, so each key found here can be turned
        // back into a path.
        if (getGroupFile (key) != juce::File())
            found.insert (key);
    }
    return found;
}

void QFGroupManager::readGroupListOnce() const
{
    {
        // The lock is given up again before the scan, so two threads may both get past this test;
        // the second test below settles which result is used.
        const juce::ScopedLock sl (keysLock);
        if (groupListRead)
            return;
    }

    const auto found = scanGroupsFolder();
    const juce::ScopedLock sl (keysLock);
    // Merged rather than swapped in: a key that insertKey added during the scan stays. If another
    // thread has finished reading in the meantime, this result is dropped.
    if (! groupListRead)
        groups.insert (found.begin(), found.end());
    groupListRead = true;
}

QFKeySet QFGroupManager::getGroups() const
{
    readGroupListOnce();
    const juce::ScopedLock sl (keysLock);
    // Returns a copy, so the caller can walk through it without the lock while the list changes.
    return groups;
}

bool QFGroupManager::containsGroup (const juce::String& groupKey) const
{
    readGroupListOnce();
    const juce::ScopedLock sl (keysLock);
    return groups.count (groupKey) > 0;
}

std::array<juce::String, QFGroupManager::numLayers> QFGroupManager::getCurrentGroupIds() const
{
    const juce::ScopedLock sl (keysLock);
    return currentGroupIds;
}

juce::String QFGroupManager::storedSpelling (const juce::String& groupKey) const
{
    readGroupListOnce();
    const juce::ScopedLock sl (keysLock);
    // The set's own comparison decides which keys are equal, and the spelling it holds is
    // returned, so that file names and current keys agree with the list. An unknown key comes back
    // unchanged.
    const auto found = groups.find (groupKey);
    return found != groups.end() ? *found : groupKey;
}

void QFGroupManager::insertKey (const juce::String& groupKey)
{
    const juce::ScopedLock sl (keysLock);
    groups.insert (groupKey);
}

bool QFGroupManager::eraseKey (const juce::String& groupKey)
{
    const juce::ScopedLock sl (keysLock);
    return groups.erase (groupKey) > 0;
}

void QFGroupManager::setCurrentKey (int layer, const juce::String& groupKey)
{
    // A layer out of range is ignored. No listener is told here; callers send the message that
    // suits them.
    if (! juce::isPositiveAndBelow (layer, numLayers))
        return;
    const juce::ScopedLock sl (keysLock);
    currentGroupIds[(size_t) layer] = groupKey;
}

bool QFGroupManager::clearCurrentKeysOf (const juce::String& groupKey)
{
    const juce::ScopedLock sl (keysLock);
    // Several layers may use the same group, so the loop goes through them all. The result tells
    // the caller whether listeners have anything to hear about.
    bool cleared = false;
    for (auto& key : currentGroupIds)
    {
        if (key.isNotEmpty() && isSameKey (key, groupKey))
        {
            key.clear();
            cleared = true;
        }
    }
    return cleared;
}

juce::File QFGroupManager::getGroupFile (const juce::String& groupKey) const
{
    // The first character is dropped without a check that it is the prefix. A key without a usable
    // name gives an empty file, which callers must treat as having no file.
    const auto name = groupKey.substring (1);
    if (! qfl::SafePath::isSafeName (name))
        return {};
    return qfl::SafePath::join (groupsFolder, name + QFDocumentTypes::groupFileExtension);
}

qfl::File QFGroupManager::getSampleFile (const juce::String& reference) const
{
    if (reference.isEmpty() || ! qfl::File::fitsSystemLimits (reference))
        return {};

    // The backslash before an archive's entry name is part of the location, not a folder.
    const auto archiveEnd = reference.indexOf (QFDocumentTypes::sampleArchiveExtension + "\\");
    // Without an archive in the reference the whole text is a path. Otherwise the folder part ends
    // with the archive's extension and the rest is kept as it is.
    const auto foldersEnd =
        archiveEnd < 0 ? reference.length() : archiveEnd + QFDocumentTypes::sampleArchiveExtension.length();
    const auto separator = juce::File::getSeparatorChar();
    // Stored references may use either separator. Where the system uses "/", "Kits\a.wav" becomes
    // "Kits/a.wav", while the backslash after an archive's name survives.
    const auto path =
        reference.substring (0, foldersEnd).replaceCharacter ('\\', separator).replaceCharacter ('/', separator)
        + reference.substring (foldersEnd);

    if (juce::File::isAbsolutePath (path))
        return qfl::File (path);
    // A relative reference has a meaning only below a library folder.
    if (libraryPath == juce::File())
        return {};
    return qfl::File (libraryPath.getChildFile (path).getFullPathName());
}

juce::String QFGroupManager::getGroupName (int layer) const
{
    if (! juce::isPositiveAndBelow (layer, numLayers))
        return {};
    const juce::ScopedLock sl (keysLock);
    return currentGroupIds[(size_t) layer];
}

void QFGroupManager::setGroupName (int layer, const juce::String& groupKey)
{
    if (! juce::isPositiveAndBelow (layer, numLayers))
        return;
    // Changes only the key and tells the listeners; the layer's sounds stay as they are. The key
    // is set first because the message reads it back through getGroupName.
    setCurrentKey (layer, groupKey);
    sendCurrentGroupChanged (layer);
}

//==================================================================================================
// Loading and saving

bool QFGroupManager::loadGroupWithName (const juce::String& groupKey, juce::uint8 layer, bool)
{
    if (layer >= numLayers)
        return false;
    // This overload works on the live state and stops the layer's voices first; the one below
    // takes any layer and leaves voices alone.
    return loadGroup (groupKey, context.getModel().getLiveState().getLayer (layer), false, true);
}

bool QFGroupManager::loadGroupWithName (const juce::String& groupKey, QFLayer& layer, bool previewOnly)
{
    return loadGroup (groupKey, layer, previewOnly, false);
}

bool QFGroupManager::loadGroup (const juce::String& groupKey, QFLayer& layer, bool previewOnly, bool stopVoices)
{
    const int index = layer.getIndex();
    // An empty key means no group: the layer loses its key but keeps its sounds. The result is
    // false because nothing was loaded.
    if (groupKey.isEmpty())
    {
        if (! previewOnly)
        {
            setCurrentKey (index, {});
            sendGroupChanged (groupKey);
        }
        return false;
    }

    // Read and parsed before any lock: the audio thread never waits on the disk.
    const auto key = storedSpelling (groupKey);
    const auto group = QFLibraryDocument::read (getGroupFile (key), QFDocumentTypes::groupTypeId);
    if (group == nullptr)
    {
        if (! previewOnly)
        {
            setCurrentKey (index, {});
            sendGroupChanged (groupKey);
            // A group that cannot be read leaves the list, so stepping through the groups does not
            // come back to it until a refresh finds the file again.
            eraseKey (groupKey);
        }
        // Shown for previews too; the prefix character is cut off for display.
        context.getPopupController().addPopupMessage (QFPopupType::failedToLoadGroup, groupKey.substring (1));
        return false;
    }

    // Voices are stopped under the callback lock, so the audio callback is not rendering them at
    // that moment. The lock is released again before the sounds are built.
    if (stopVoices)
    {
        const juce::ScopedLock callbackLock (context.getCallbackLock());
        layer.getRenderer().stopAllVoices();
    }
    // Builds the new sound list first and holds the callback lock only to swap it in.
    layer.loadSounds (*group);

    // A preview replaces the sounds only. Otherwise the key is set before the listeners are
    // called, so one that asks for the layer's group gets the new key.
    if (! previewOnly)
    {
        setCurrentKey (index, key);
        sendGroupChanged (groupKey);
        layer.touched = false;
        layer.listeners.call (&QFLayer::Listener::groupChanged);
    }
    return true;
}

bool QFGroupManager::saveGroupWithName (const juce::String& groupKey, juce::uint8 layer)
{
    if (layer >= numLayers)
        return false;

    // If the list already holds an equal key in another spelling, its file is overwritten and no
    // second one appears beside it.
    const auto key = storedSpelling (groupKey);
    const auto file = getGroupFile (key);
    if (file == juce::File())
        return false;

    auto& liveLayer = context.getModel().getLiveState().getLayer (layer);
    juce::XmlElement group (QFDocumentTypes::groupTypeId);
    group.setAttribute (groupVersionAttribute, groupVersion);
    group.setAttribute (productVersionAttribute, QFDocumentTypes::productVersion);
    liveLayer.saveSounds (group);
    // Nothing in memory has changed up to here, so after a failed write the layer keeps its old
    // key and its touched flag.
    if (! writeXmlFile (file, group))
        return false;

    setCurrentKey (layer, key);
    liveLayer.touched = false;
    liveLayer.listeners.call (&QFLayer::Listener::groupChanged);
    // Listed before the message goes out, so a listener that looks the group up finds it.
    insertKey (key);
    sendGroupChanged (groupKey);
    // A successful save also ends the creation of a new group.
    createGroupActive = false;
    sendCreateGroupActiveChanged();
    return true;
}

void QFGroupManager::removeGroup (const juce::String& groupKey)
{
    // The path is worked out while the key is still listed, since storedSpelling needs the entry
    // to find the exact file name.
    const auto file = getGroupFile (storedSpelling (groupKey));
    // A file that exists but cannot be deleted keeps its group in the list. A file that is already
    // gone counts as removed.
    if (file.existsAsFile() && ! file.deleteFile())
        return;

    eraseKey (groupKey);
    // Layers that used the group keep their sounds and only lose the key; the message is left out
    // when no layer used it.
    if (clearCurrentKeysOf (groupKey))
        sendGroupChanged ({});
    listeners.call (&Listener::groupListChanged);
}

void QFGroupManager::duplicateCurrentGroup (juce::uint8 layer)
{
    const auto current = getGroupName (layer);
    if (current.isEmpty())
        return;

    // Saves the sounds the layer holds now, unsaved changes included, and the layer then belongs
    // to the copy. Doing it twice to "A" therefore gives "A" plus the suffix, then "A" plus the
    // suffix twice.
    saveGroupWithName (current + copySuffix, layer);
    listeners.call (&Listener::groupListChanged);
}

void QFGroupManager::confirmSaveGroupAs (juce::String name, juce::uint8 layer)
{
    if (name.isEmpty())
    {
        // The flag itself stays as it is; after OK its current value is sent again, so listeners
        // can return to editing the name.
        context.getPopupController().addPopupMessage (QFPopupType::groupWithoutName, {},
                                                      [this] (int result)
                                                      {
                                                          if (result == QFPopupController::resultOk)
                                                              sendEditGroupNameActiveChanged();
                                                      });
        return;
    }

    // The name arrives without the prefix, which is added here to make it a key.
    saveGroupWithName (juce::String::charToString (keyPrefix) + name, layer);
    saveAsActive = false;
    if (editGroupNameActive)
    {
        editGroupNameActive = false;
        sendEditGroupNameActiveChanged();
    }
}

void QFGroupManager::setCreateGroupActive (bool active, juce::uint8 layer, bool notify)
{
    if (active)
    {
        // The layer matters only when creation starts. A bad one returns before any flag has
        // changed.
        if (layer >= numLayers)
            return;
        emptyLayerForNewGroup (layer);
    }

    createGroupActive = active;
    refreshGroupList();
    showGroupPopupForSoundEditor = false;
    sendShowGroupPopupForSoundEditorChanged();
    editGroupNameActive = false;
    // The argument silences this message alone; the one about the sound editor's popup above is
    // sent in either case.
    if (notify)
        sendCreateGroupActiveChanged();
}

void QFGroupManager::emptyLayerForNewGroup (juce::uint8 layer)
{
    auto& editorState = context.getEditorState();
    editorState.setSelectedLayer (layer);
    if (editorState.getCurrentPanel() != QFEditorPanel::soundEditor)
        editorState.setCurrentPanel (QFEditorPanel::soundEditor);

    // Recorded while the layer still has its sounds; after loadSounds below there would be nothing
    // left to go back to.
    context.recordUndoState();
    auto& liveLayer = context.getModel().getLiveState().getLayer (layer);
    {
        const juce::ScopedLock callbackLock (context.getCallbackLock());
        liveLayer.getRenderer().stopAllVoices();
    }
    // An element without children gives the layer an empty sound list.
    liveLayer.loadSounds (juce::XmlElement (QFStoredNames::soundsTag));
    liveLayer.touched = false;
    setCurrentKey (layer, {});
    sendCurrentGroupChanged (layer);
    liveLayer.listeners.call (&QFLayer::Listener::groupChanged);
}

void QFGroupManager::loadAdjacentGroup (juce::uint8 layer, juce::int8 step)
{
    // A copy of the list, so the iterators below stay valid even if other threads add or remove
    // keys.
    const auto keys = getGroups();
    if (keys.empty() || layer >= numLayers)
        return;

    const auto current = getGroupName (layer);
    const auto found = current.isEmpty() ? keys.end() : keys.find (current);
    juce::String next;
    // Only the sign of step counts, and zero goes backward. With keys A, B, C, forward from C
    // wraps to A and backward from A wraps to C. Without a listed current group, forward starts at
    // the first key and backward at the last.
    if (step > 0)
        next = (found == keys.end() || std::next (found) == keys.end()) ? *keys.begin() : *std::next (found);
    else
        next = (found == keys.end() || found == keys.begin()) ? *keys.rbegin() : *std::prev (found);

    loadGroupWithName (next, layer);
}

bool QFGroupManager::saveImportedGroup (juce::XmlElement* group)
{
    if (group == nullptr)
        return false;

    const auto requested = group->getStringAttribute (nameAttribute);
    // The attribute only carries the key from the importer to this method, so it is removed before
    // the document is written.
    group->removeAttribute (nameAttribute);
    // Checked here because getGroupFile drops the first character whatever it is: without this
    // test a bare name would lose its first letter.
    if (requested[0] != keyPrefix)
        return false;

    const auto key = storedSpelling (requested);
    const auto file = getGroupFile (key);
    // The new document replaces the old one in one step; until it is written the old group stays.
    if (file == juce::File() || ! writeXmlFile (file, *group))
        return false;

    // storedSpelling has already read the list, so the file just written is not mistaken for an
    // older group.
    if (containsGroup (key))
    {
        // The replaced group's users keep their sounds without a group, as after a removal.
        if (clearCurrentKeysOf (key))
            sendGroupChanged ({});
        listeners.call (&Listener::groupListChanged);
    }
    insertKey (key);
    return true;
}

bool QFGroupManager::writeXmlFile (const juce::File& file, const juce::XmlElement& element)
{
    // An empty path, as getGroupFile returns for an unusable name, counts as a failed write.
    return file != juce::File() && QFLibraryDocument::write (element, file);
}

//==================================================================================================
// Group archives

void QFGroupManager::exportGroup (const juce::File& target, std::function<void()> onDone, juce::uint8 layer)
{
    // What gets exported is the group's saved file, not the layer's live sounds, so unsaved
    // changes are not included.
    const auto key = storedSpelling (getGroupName (layer));
    if (key.isEmpty() || ! containsGroup (key) || target == juce::File() || target.isDirectory())
    {
        context.getPopupController().addPopupMessage (QFPopupType::failedToExportGroup, {});
        return;
    }

    // The pool owns the job and deletes it. The job holds copies of the key, target and callback,
    // as the call returns before it runs; onDone is called on the pool's thread, and only after
    // success.
    pool->addJob (new ArchiveJob (*this,
                                  [this, key, target, onDone] (ArchiveJob&)
                                  {
                                      if (! exportArchive (key, target))
                                          context.getPopupController().addPopupMessage (
                                              QFPopupType::failedToExportGroup, {});
                                      else if (onDone)
                                          onDone();
                                  }),
                  true);
}

bool QFGroupManager::exportArchive (const juce::String& groupKey, const juce::File& target)
{
    // This copy in memory is rewritten for the archive; the group's own file stays unchanged.
    auto group = QFLibraryDocument::read (getGroupFile (groupKey), QFDocumentTypes::groupTypeId);
    if (group == nullptr)
        return false;

    // The resolver turns stored references into files in the same way for each sound, so two
    // references to one sample end up with the same path and share an entry.
    const auto samples = QFGroupArchive::prepareForExport (*group, [this] (const juce::String& reference)
                                                           { return getSampleFile (reference); });

    // Written beside the target and moved over it only when complete: a failed export leaves
    // whatever was there before, and no empty or half-written archive.
    const auto folder = target.getParentDirectory();
    const bool madeFolder = ! folder.isDirectory();
    if (! folder.createDirectory())
        return false;

    // The document passes through a temporary file of its own, which must exist until the archive
    // has been written; it is deleted when the method returns.
    const juce::TemporaryFile workFile (juce::File::createLegalFileName ("_qfln_" + groupKey + "_group"));
    // Made from the target, so the temporary file lies in the same folder and can take the
    // target's place by a move.
    const juce::TemporaryFile archive (target);
    bool written = false;
    {
        // The inner block closes the stream before the file is moved. Its status is read after the
        // flush, so an error in writing the last buffered bytes counts as well.
        juce::FileOutputStream out (archive.getFile());
        written = out.openedOk() && QFGroupArchive::write (*group, samples, workFile.getFile(), out);
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    written = written && archive.overwriteTargetFileWithTemporary();

    if (! written && madeFolder)
        folder.deleteFile(); // only when it stayed empty
    return written;
}

juce::String QFGroupManager::groupNameOfArchive (const juce::File& archive)
{
    const auto fileName = archive.getFileName();
    const auto& extension = QFDocumentTypes::groupArchiveExtension;
    // The archive extension is matched in any case; another one is cut at the last dot, so
    // "Bass.zip" gives "Bass". A name that cannot serve as a file name gives an empty string,
    // which importArchive treats as a failure.
    const auto name = fileName.endsWithIgnoreCase (extension) ? fileName.dropLastCharacters (extension.length())
                                                              : archive.getFileNameWithoutExtension();
    return qfl::SafePath::isSafeName (name) ? name : juce::String();
}

void QFGroupManager::importGroup (const juce::URL& archive, juce::uint8 layer, bool replaceExisting)
{
    // Only archives on this machine's disk: nothing is fetched from the network.
    const auto file = archive.isLocalFile() ? archive.getLocalFile() : juce::File();
    // Copied here, so the job uses the library folder as it was at the time of the call. An
    // archive that is not local becomes an empty file, and the job then reports the failure.
    const auto library = libraryPath;
    pool->addJob (new ArchiveJob (*this, [this, file, layer, library, replaceExisting] (ArchiveJob& job)
                                  { importArchive (file, layer, library, replaceExisting, job); }),
                  true);
}

void QFGroupManager::importArchive (const juce::File& archive, juce::uint8 layer, const juce::File& library,
                                    bool replaceExisting, ArchiveJob& job)
{
    auto& popups = context.getPopupController();
    // Set before the popup receives the pointer, so it does not start with the value a previous
    // import left.
    storeProgress (importProgress, importStartProgress);
    popups.addPopupMessage (QFPopupType::loadingProgress, {}, {}, &importProgress);

    // The progress popup goes first, then the error appears. Each failing path below has to call
    // this, or the progress popup would remain.
    const auto failed = [this, &popups]
    {
        importGroupFinished();
        popups.addPopupMessage (QFPopupType::failedToImportGroup, {});
    };

    // Measured for the folder the samples will go to. Without a library the value does not matter,
    // as the test below fails then.
    const auto freeBytes =
        library == juce::File() ? 0 : QFPackArchive::freeBytesFor (library.getChildFile (importedGroupsFolderName));
    auto opened = QFGroupArchive::open (archive, freeBytes);
    const auto name = groupNameOfArchive (archive);
    if (opened.result != QFGroupArchive::OpenResult::opened || name.isEmpty() || library == juce::File())
    {
        failed();
        return;
    }

    const auto key = juce::String::charToString (keyPrefix) + name;
    // Refused before any folder or file is made, so an import declined here leaves the disk as it
    // was.
    if (containsGroup (key) && ! replaceExisting)
    {
        popups.addPopupMessage (QFPopupType::groupAlreadyExists, name);
        importGroupFinished();
        return;
    }

    storeProgress (importProgress, importExtractProgress);
    // Each group gets a folder named after it, so samples of different imports do not mix.
    const auto folder = qfl::SafePath::join (library.getChildFile (importedGroupsFolderName), name);
    const bool madeFolder = folder != juce::File() && ! folder.isDirectory();
    if (folder == juce::File() || ! folder.createDirectory())
    {
        failed();
        return;
    }

    // The step is sized by the group's children, with the sample list among them. Three sounds and
    // the list make 4, so a step is 0.2; with one sample per sound the progress goes from 0.2 to
    // 0.4, 0.6 and 0.8. The jmax avoids a division by zero.
    const double share = importSamplesShare / juce::jmax (1, opened.group->getNumChildElements());
    juce::Array<juce::File> extracted;
    bool imported = QFGroupArchive::extractSamples (
        *opened.reader, *opened.group, folder, library,
        [this, share, &job]
        {
            storeProgress (importProgress, std::atomic_ref<double> (importProgress).load() + share);
            // The destructor asks running jobs to exit; false then makes extractSamples delete its
            // files and return false.
            return ! job.shouldExit();
        },
        extracted);

    if (imported)
    {
        // saveImportedGroup takes the key from this attribute and removes it again.
        opened.group->setAttribute (nameAttribute, key);
        imported = saveImportedGroup (opened.group.get());
    }

    if (! imported)
    {
        // This matters when the group could not be saved; after a stop extractSamples has already
        // deleted its files and emptied the list.
        for (const auto& sample : extracted)
            sample.deleteFile();
    }
    // A new folder also goes after a successful import that extracted no samples. One that existed
    // before is left in place.
    if (madeFolder && (! imported || extracted.isEmpty()))
        folder.deleteFile(); // only when it stayed empty

    if (! imported)
    {
        failed();
        return;
    }

    // A layer number of numLayers or more imports the group without assigning it. The key is set
    // after the save, which clears it from layers that used a replaced group. No sounds are loaded
    // here.
    if (layer < numLayers)
    {
        setCurrentKey (layer, key);
        sendGroupChanged (key);
    }
    importGroupFinished();
}

void QFGroupManager::importGroupFinished()
{
    // Called once on each path out of importArchive, after failures as well. It tells listeners to
    // hide the sound editor's popup but leaves the member flag alone.
    context.getPopupController().removePopupMessage (QFPopupType::loadingProgress, 0);
    listeners.call ([] (Listener& l) { l.showGroupPopupForSoundEditorChanged (false); });
}

//==================================================================================================
// Flags and notifications

void QFGroupManager::setShowGroupPopup (bool show, juce::Component* anchor, juce::int8 layer)
{
    // The folder is read again before the listeners are told, so a popup that opens shows the
    // files present now.
    if (show)
        refreshGroupList();
    showGroupPopup = show;
    listeners.call ([show, anchor, layer] (Listener& l) { l.showGroupPopupChanged (show, anchor, layer); });
}

void QFGroupManager::setShowGroupPopupForSoundEditor (bool show)
{
    // Hiding needs no fresh list, so the disk is read only when the popup is shown.
    if (show)
        refreshGroupList();
    showGroupPopupForSoundEditor = show;
    sendShowGroupPopupForSoundEditorChanged();
}

void QFGroupManager::setEditGroupNameActive (bool active)
{
    editGroupNameActive = active;
    sendEditGroupNameActiveChanged();
}

void QFGroupManager::sendGroupChanged (const juce::String& groupKey)
{
    // The key is captured by value, so each listener gets the same text even if one of them
    // changes the string it came from.
    listeners.call ([groupKey] (Listener& l) { l.groupChanged (groupKey); });
}

void QFGroupManager::sendCurrentGroupChanged (int layer)
{
    // The key is looked up anew for each listener, so if one changes the layer's group, those
    // called after it get the newer key.
    listeners.call ([this, layer] (Listener& l) { l.groupChanged (getGroupName (layer)); });
}

void QFGroupManager::sendShowGroupPopupForSoundEditorChanged()
{
    // This message and the two below also read their flag at each call, so a listener called later
    // sees a change made by an earlier one.
    listeners.call ([this] (Listener& l) { l.showGroupPopupForSoundEditorChanged (showGroupPopupForSoundEditor); });
}

void QFGroupManager::sendCreateGroupActiveChanged()
{
    listeners.call ([this] (Listener& l) { l.createGroupActiveChanged (createGroupActive); });
}

void QFGroupManager::sendEditGroupNameActiveChanged()
{
    listeners.call ([this] (Listener& l) { l.editGroupNameActiveChanged (editGroupNameActive); });
}
