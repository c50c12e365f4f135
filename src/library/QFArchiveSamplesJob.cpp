/*
 * Switches a pack's samples between loose files and one archive, and rewrites the presets and
 * groups that refer to them. Both directions run in the same order: write the new form of the
 * samples, save the changed documents, and only then delete the old form. A failure on the way
 * removes the new form again, unless some documents could not be given their old text. The text in
 * problem carries the outcome from each step to reportOutcome, and an empty one means there is
 * nothing to tell.
 */
#include "library/QFArchiveSamplesJob.h"

#include "core/QFDocumentTypes.h"
#include "core/QFOwnedFolders.h"
#include "core/QFStoredNames.h"
#include "core/qfl/SafePath.h"
#include "core/qfl/ZipReader.h"
#include "core/qfl/ZipWriter.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "library/QFScopedProgressPopup.h"
#include "session/QFPopupController.h"

#include <atomic>
#include <filesystem>
#include <set>

namespace
{
constexpr juce::juce_wchar entrySeparator = '\\';
constexpr int archiveBufferBytes = 32768;
/** Writing the archive moves the progress up to here; the documents take the rest. */
constexpr double archiveShare = 0.9;
constexpr double documentsShare = 1.0 - archiveShare;
const juce::String lineBreak ("\r\n\r\n");

namespace fs = std::filesystem;

juce::File toFile (const fs::path& path)
{
    // Paths are UTF-8 bytes here, as the framework's own file calls take them.
    return juce::File (juce::String (juce::CharPointer_UTF8 (path.string().c_str())));
}

fs::path toPath (const juce::File& file)
{
    return fs::path (file.getFullPathName().toStdString());
}

/** The separator a reference uses between folders: a backslash unless it uses only slashes. */
juce::juce_wchar separatorOf (const juce::String& reference)
{
    return reference.containsChar ('/') && ! reference.containsChar ('\\') ? '/' : '\\';
}

juce::String withSeparator (const juce::String& path, juce::juce_wchar separator)
{
    return path.replaceCharacter ('/', separator);
}

juce::String listOf (const std::vector<juce::File>& files, const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getRelativePathFrom (folder));
    return names.joinIntoString ("\r\n");
}
} // namespace

//==================================================================================================

QFLibraryManager::ArchiveSamplesJob::PackCopy
QFLibraryManager::ArchiveSamplesJob::copyPack (const QFLibraryManager& manager, const Pack& pack)
{
    // The job works from this copy, so it does not go back to the manager's pack list while it
    // runs.
    PackCopy copy { pack.name, manager.libraryPath, pack.sampleFolder, manager.getPackSampleFolder (pack), {} };

    // Presets of another pack that shares the folder would otherwise lose their samples.
    QFKeySet keys (pack.presets);
    // Packs without a usable folder would all compare equal here and pull in each other's presets,
    // hence the test for an empty file first.
    if (copy.sampleFolder != juce::File())
        for (const auto& other : manager.packs)
            if (&other != &pack && manager.getPackSampleFolder (other) == copy.sampleFolder)
                keys.insert (other.presets.begin(), other.presets.end());

    copy.presetKeys.assign (keys.begin(), keys.end());
    return copy;
}

bool QFLibraryManager::ArchiveSamplesJob::holdsOnlyTheArchive (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    // Only the top level counts and subfolders are passed over. An archive beside one loose file
    // makes two files, so the answer is false, as it is when the folder cannot be read.
    std::error_code error;
    int files = 0;
    bool archiveFound = false;
    for (fs::directory_iterator entry (toPath (folder), error), end; ! error && entry != end; entry.increment (error))
    {
        if (entry->is_directory (error))
            continue;
        ++files;
        archiveFound = archiveFound || toFile (entry->path()).getFileName() == QFDocumentTypes::sampleArchiveName;
    }
    return ! error && files == 1 && archiveFound;
}

QFLibraryManager::ArchiveSamplesJob::ArchiveSamplesJob (QFLibraryManager& owner, QFLibraryContext& instance,
                                                        PackCopy packCopy, bool compacting, double* progressValue,
                                                        std::shared_ptr<ScopedNoScreensaver> guard)
    : juce::ThreadPoolJob (jobName),
      manager (owner),
      context (instance),
      pack (std::move (packCopy)),
      archive (compacting),
      progress (progressValue),
      keepAwake (std::move (guard))
{
}

// The folder's present state decides whether there is work: compacting goes ahead unless the
// archive already stands alone, and expanding only when it does. The manager is told of the end in
// either case.
juce::ThreadPoolJob::JobStatus QFLibraryManager::ArchiveSamplesJob::runJob()
{
    // Another switch may have run since this one was queued.
    if (archive != holdsOnlyTheArchive (pack.sampleFolder))
    {
        bool switched = false;
        {
            // The inner scope closes the progress popup before reportOutcome puts up a message.
            const QFScopedProgressPopup popup (context.getPopupController(), QFPopupType::processingProgress, progress);
            switched = switchSamples();
        }
        reportOutcome (switched);
    }

    manager.jobEnded (this);
    return jobHasFinished;
}

bool QFLibraryManager::ArchiveSamplesJob::switchSamples()
{
    if (pack.sampleFolder == juce::File())
    {
        // A name without a folder means the name was not accepted, which is worth a message. A
        // pack with no folder name has no samples to switch and ends silently.
        if (pack.sampleFolderName.isNotEmpty())
            problem = "Its sample folder name is not the name of one folder:" + lineBreak + pack.sampleFolderName;
        return false;
    }
    // Compacting deletes the loose files and expanding writes beside the archive: only ever in a
    // folder of the library's own.
    if (! QFOwnedFolders::isOwned (pack.sampleFolder, pack.libraryFolder))
    {
        problem =
            "Its sample folder is not inside the sample library:" + lineBreak + pack.sampleFolder.getFullPathName();
        return false;
    }
    return archive ? compact() : expand();
}

void QFLibraryManager::ArchiveSamplesJob::reportOutcome (bool switched) const
{
    // A problem can also follow a successful switch, when old files could not be removed. The text
    // below then reports success with a reservation instead of a failure.
    if (problem.isEmpty())
        return;

    juce::String text;
    if (! switched)
        text = (archive ? "Failed to compact the samples of pack:" : "Failed to expand the samples of pack:")
               + lineBreak + pack.name + lineBreak + problem;
    else
        text =
            "The samples of pack " + pack.name + (archive ? " were compacted" : " were expanded") + ", but " + problem;
    context.getPopupController().addPopupMessage (QFPopupType::customError, text);
}

//==================================================================================================
// Compacting

bool QFLibraryManager::ArchiveSamplesJob::compact()
{
    // Up to here no document has been touched, so archiveFiles only has to clear away its own
    // output when it fails.
    if (! archiveFiles())
        return false;

    auto documents = rewriteDocuments();
    if (! saveDocuments (documents))
    {
        // Once the documents have their old text back, nothing rewritten here names the archive
        // and it can go. If some could not be restored, they need the archive while others need
        // the loose files, so both stay.
        if (documentsRestored)
            getArchiveFile().deleteFile();
        return false;
    }

    removeFiles (archivedFiles, "these loose samples could not be removed:");
    return true;
}

bool QFLibraryManager::ArchiveSamplesJob::archiveFiles()
{
    // A missing or empty folder gives an empty list and no problem text, so the job ends without a
    // message. The name check must come before the archive is opened, because it refuses a folder
    // that already holds one: FileOutputStream would append to that file, and the clean-up below
    // would delete it.
    const auto files = listSampleFiles();
    if (files.empty() || ! checkSampleNames (files))
        return false;

    qfl::ZipWriter writer;
    // Entries are stored without compression because openSoundStream and its like read them in
    // place, as a plain byte range of the archive.
    for (const auto& file : files)
        writer.addFile (file, qfl::ZipWriter::storeLevel, file.getRelativePathFrom (pack.sampleFolder));

    const auto archiveFile = getArchiveFile();
    bool written = false;
    {
        // The stream must be closed before verifyArchive opens the same file, hence the inner
        // scope. The flush comes before the last status check because an error in writing the
        // buffered bytes shows only then.
        juce::FileOutputStream out (archiveFile, archiveBufferBytes);
        written = out.openedOk() && writer.writeToStream (out, progress, { 0.0, archiveShare });
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if (! written || ! verifyArchive (files))
    {
        archiveFile.deleteFile();
        problem = "The archive could not be written.";
        return false;
    }

    // Exactly the files that were packed and verified are kept for deletion, so a file added to
    // the folder meanwhile is not removed.
    archivedFiles = files;
    return true;
}

std::vector<juce::File> QFLibraryManager::ArchiveSamplesJob::listSampleFiles()
{
    std::vector<juce::File> files;
    std::error_code error;
    if (! fs::is_directory (toPath (pack.sampleFolder), error))
        return {};

    // Links are not followed: the loose files are deleted afterwards, and a linked folder's files
    // are not the pack's to delete.
    for (fs::recursive_directory_iterator entry (toPath (pack.sampleFolder), error), end; ! error && entry != end;
         entry.increment (error))
    {
        // symlink_status describes the link itself, not its target. A link to a folder or a file
        // is therefore neither a directory nor a regular file here, and it stops the job.
        const auto status = entry->symlink_status (error);
        const auto file = toFile (entry->path());
        if (fs::is_directory (status))
            continue;
        if (! fs::is_regular_file (status))
        {
            problem = "Its sample folder holds a link or a special file:" + lineBreak
                      + file.getRelativePathFrom (pack.sampleFolder);
            return {};
        }
        files.push_back (file);
    }

    // A failed step also ends the loop, so the list may be incomplete. It must not be packed,
    // since the result would pass for the whole folder.
    if (error)
    {
        problem = "Its sample folder cannot be read.";
        return {};
    }

    // Sorting makes the order of the entries independent of the order in which the file system
    // lists them.
    std::sort (files.begin(), files.end(),
               [this] (const juce::File& a, const juce::File& b)
               { return a.getRelativePathFrom (pack.sampleFolder) < b.getRelativePathFrom (pack.sampleFolder); });
    return files;
}

bool QFLibraryManager::ArchiveSamplesJob::checkSampleNames (const std::vector<juce::File>& files)
{
    // Maps each lower-case path to the path as written, so that the message can name both files.
    // "Kit/Kick.wav" and "kit/kick.wav" share one key, and the second is refused because entries
    // are looked up without regard to case.
    std::map<juce::String, juce::String> byLowerCase;
    for (const auto& file : files)
    {
        const auto path = file.getRelativePathFrom (pack.sampleFolder);
        // A reference is split at its last backslash, so an entry called "a\b.wav" would be looked
        // up as "b.wav".
        if (path.containsChar (entrySeparator))
            problem = "A sample name holds a backslash, which an archived reference cannot:" + lineBreak + path;
        else if (file.getFileName().equalsIgnoreCase (QFDocumentTypes::sampleArchiveName))
            problem = "Its sample folder already holds an older " + QFDocumentTypes::sampleArchiveName + ":" + lineBreak
                      + path;
        else if (const auto [known, added] = byLowerCase.emplace (path.toLowerCase(), path); ! added)
            problem = "Two samples differ only in letter case, which the archive cannot tell apart:" + lineBreak
                      + known->second + "\r\n" + path;

        if (problem.isNotEmpty())
            return false;
    }
    return true;
}

bool QFLibraryManager::ArchiveSamplesJob::verifyArchive (const std::vector<juce::File>& files) const
{
    // The loose files are deleted on the strength of this: every file is there, stored whole.
    qfl::ZipReader reader (new juce::FileInputStream (getArchiveFile()), true);
    // The count is compared first, so the loop can use an entry's index in the list of files. That
    // pairing relies on the reader giving the entries in the order in which archiveFiles added
    // them.
    if (reader.getNumEntries() != (int) files.size())
        return false;

    for (int i = 0; i < reader.getNumEntries(); ++i)
    {
        const auto& file = files[(size_t) i];
        // An empty range fails the check because the engine opens an entry only through its stored
        // range. The size must then match the loose file exactly.
        const auto range = reader.getStoredEntryRange (i);
        if (reader.getEntryName (i) != file.getRelativePathFrom (pack.sampleFolder) || range.isEmpty()
            || range.size != file.getSize())
            return false;
    }
    return true;
}

//==================================================================================================
// Expanding

bool QFLibraryManager::ArchiveSamplesJob::expand()
{
    // extractArchivedSamples cleans up after its own failures. From here on the loose files exist
    // beside the archive, and the archive goes only after the documents have been saved.
    if (! extractArchivedSamples())
        return false;

    auto documents = rewriteDocuments();
    if (! saveDocuments (documents))
    {
        if (documentsRestored)
            removeExtractedFiles();
        return false;
    }

    removeFiles ({ getArchiveFile() }, "the archive could not be removed:");
    return true;
}

bool QFLibraryManager::ArchiveSamplesJob::extractArchivedSamples()
{
    qfl::ZipReader reader (new juce::FileInputStream (getArchiveFile()), true);
    // All entries are checked before the first is written, so a refusal leaves the folder as it
    // was.
    if (! checkEntries (reader))
        return false;

    const auto count = reader.getNumEntries();
    for (int i = 0; i < count; ++i)
    {
        const auto name = reader.getEntryName (i);
        const auto target = qfl::SafePath::joinRelative (pack.sampleFolder, name);
        // Folders still missing are noted before the entry is written, since afterwards new and
        // old ones look alike. For "a/b/c.wav" with neither folder present, "a/b" and then "a" are
        // noted. The next entry in "a/b" finds it there and adds nothing.
        for (auto folder = target.getParentDirectory(); folder != pack.sampleFolder && ! folder.exists();
             folder = folder.getParentDirectory())
            foldersMadeByExtraction.push_back (folder);

        const auto result = reader.uncompressEntry (i, pack.sampleFolder);
        if (result.failed())
        {
            problem = "The archive is damaged:" + lineBreak + result.getErrorMessage();
            removeExtractedFiles();
            return false;
        }

        // A name ending in a slash is a folder entry, which leaves no file to delete on a
        // rollback.
        if (! name.endsWithChar ('/'))
            extractedFiles.push_back (target);
        // The tenth of 40 entries brings the bar to 10 * 0.9 / 40 = 0.225. The count is not zero,
        // as checkEntries refuses an archive without entries.
        setProgress ((double) (i + 1) * archiveShare / (double) count);
    }
    return true;
}

bool QFLibraryManager::ArchiveSamplesJob::checkEntries (qfl::ZipReader& reader)
{
    if (reader.getNumEntries() == 0)
    {
        problem = "The archive cannot be read.";
        return false;
    }

    // Where the file system ignores case, two such entries would be written to one file and the
    // later would replace the earlier.
    std::set<juce::String> lowerCaseNames;
    for (int i = 0; i < reader.getNumEntries(); ++i)
    {
        const auto name = reader.getEntryName (i);
        const auto target = qfl::SafePath::joinRelative (pack.sampleFolder, name);
        // joinRelative answers with an empty file for a name it will not place under the folder.
        // Folder entries skip the other two tests, because a folder that already exists or is
        // named twice does no harm.
        if (target == juce::File())
            problem = "An entry of the archive lies outside its folder:" + lineBreak + name;
        else if (! name.endsWithChar ('/') && target.exists())
            problem = "An entry of the archive would replace a file that is already there:" + lineBreak + name;
        else if (! name.endsWithChar ('/') && ! lowerCaseNames.insert (name.toLowerCase()).second)
            problem = "Two entries of the archive differ only in letter case:" + lineBreak + name;

        if (problem.isNotEmpty())
            return false;
    }
    return true;
}

void QFLibraryManager::ArchiveSamplesJob::removeExtractedFiles()
{
    // Files go first so that the folders made for them can be found empty below.
    for (const auto& file : extractedFiles)
        file.deleteFile();
    extractedFiles.clear();

    // Deepest first; a folder that holds anything else stays.
    std::sort (foldersMadeByExtraction.begin(), foldersMadeByExtraction.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });
    // A folder's path is longer than its parent's, so ordering by length puts children first. Each
    // folder is tested when its turn comes, by which time its emptied subfolders are gone.
    for (const auto& folder : foldersMadeByExtraction)
        if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
            folder.deleteFile();
    foldersMadeByExtraction.clear();
}

//==================================================================================================
// Documents

std::vector<QFLibraryManager::ArchiveSamplesJob::Document> QFLibraryManager::ArchiveSamplesJob::rewriteDocuments()
{
    // This step changes copies in memory and writes nothing; saveDocuments does the writing. The
    // set of groups spans all presets, so that a group used by several is handled once.
    std::vector<Document> documents;
    QFKeySet groupsSeen;
    // With 20 presets each step is 0.1 / 20 = 0.005. Without presets there is nothing to divide
    // by, and the final call fills the bar.
    const auto step = pack.presetKeys.empty() ? documentsShare : documentsShare / (double) pack.presetKeys.size();
    for (const auto& key : pack.presetKeys)
    {
        advanceProgress (step);
        rewritePreset (key, groupsSeen, documents);
    }
    setProgress (1.0);
    return documents;
}

void QFLibraryManager::ArchiveSamplesJob::rewritePreset (const juce::String& presetKey, QFKeySet& groupsSeen,
                                                         std::vector<Document>& documents)
{
    const auto file = manager.getPresetFile (presetKey);
    auto preset = QFLibraryDocument::read (file, QFDocumentTypes::presetTypeId);
    const auto* layers = preset != nullptr ? preset->getChildByName (QFStoredNames::layersTag) : nullptr;
    // A preset that cannot be read or has no layers is passed over and does not stop the switch.
    if (layers == nullptr)
        return;

    // The copy is made before the preset is moved from, because a braced list is evaluated from
    // left to right. The untouched tree is kept so that saveDocuments can put the old text back.
    Document document { file, std::make_unique<juce::XmlElement> (*preset), std::move (preset) };
    bool changed = false;
    for (int layer = 0; layer < numLayers; ++layer)
    {
        // Looked up afresh in the copy, since the pointer above leads into the original tree,
        // which must stay unchanged.
        auto* layerElement = document.rewritten->getChildByName (QFStoredNames::layersTag)->getChildElement (layer);
        if (layerElement == nullptr)
            continue;

        // The call stands before the "or" so that it runs for every sound, even once a change has
        // been found.
        if (auto* sounds = layerElement->getChildByName (QFStoredNames::soundsTag))
            for (auto* sound : sounds->getChildWithTagNameIterator (QFStoredNames::soundTag))
                changed = rewriteReferences (*sound) || changed;

        // A group a layer names is rewritten even when the layer carries its own sounds: its
        // references break with the loose files all the same.
        const auto groupKey = document.rewritten->getStringAttribute (QFStoredNames::groupAttribute (layer));
        // insert reports true only for a new key. Otherwise the group would be read from disk
        // again and saved twice.
        if (groupKey.isNotEmpty() && groupsSeen.insert (groupKey).second)
            rewriteGroup (groupKey, documents);
    }

    if (changed)
        documents.push_back (std::move (document));
}

void QFLibraryManager::ArchiveSamplesJob::rewriteGroup (const juce::String& groupKey, std::vector<Document>& documents)
{
    const auto file = context.getGroupManager().getGroupFile (groupKey);
    auto group = QFLibraryDocument::read (file, QFDocumentTypes::groupTypeId);
    if (group == nullptr)
        return;

    Document document { file, std::make_unique<juce::XmlElement> (*group), std::move (group) };
    bool changed = false;
    // In a group the sounds are direct children of the root, not held in layers as in a preset.
    for (auto* sound : document.rewritten->getChildIterator())
        changed = rewriteReferences (*sound) || changed;

    if (changed)
        documents.push_back (std::move (document));
}

bool QFLibraryManager::ArchiveSamplesJob::rewriteReferences (juce::XmlElement& sound) const
{
    bool changed = false;
    // Setting an attribute that exists replaces its value in place, so the count and the index
    // stay valid during the loop.
    for (int i = 0; i < sound.getNumAttributes(); ++i)
    {
        const auto name = sound.getAttributeName (i);
        if (! QFStoredNames::isSampleReference (name))
            continue;

        const auto reference = sound.getAttributeValue (i);
        const auto rewritten = archive ? makeArchivedSampleReference (reference) : makeLooseSampleReference (reference);
        // A reference already in the wanted form, or one that points outside the pack's folder,
        // comes back as it was. A document with only such references is not saved.
        if (rewritten != reference)
        {
            sound.setAttribute (name, rewritten);
            changed = true;
        }
    }
    return changed;
}

bool QFLibraryManager::ArchiveSamplesJob::saveDocuments (const std::vector<Document>& documents)
{
    for (size_t i = 0; i < documents.size(); ++i)
    {
        if (QFLibraryDocument::write (*documents[i].rewritten, documents[i].file))
            continue;

        problem = "This document could not be written, so nothing was changed:" + lineBreak
                  + documents[i].file.getFullPathName();
        // If the fourth document fails, the first three get their old text back. The write stands
        // before the "and" so that a failed restoration does not keep the later ones from being
        // tried.
        for (size_t j = 0; j < i; ++j)
            documentsRestored =
                QFLibraryDocument::write (*documents[j].original, documents[j].file) && documentsRestored;

        if (! documentsRestored)
            problem = "This document could not be written, and some documents already rewritten could not be "
                      "given back their old text; the loose samples and the archive both stay:"
                      + lineBreak + documents[i].file.getFullPathName();
        return false;
    }
    return true;
}

void QFLibraryManager::ArchiveSamplesJob::removeFiles (const std::vector<juce::File>& files, const juce::String& what)
{
    // deleteFile also succeeds for a file that is already gone, so only files still present are
    // listed. The problem text set here does not undo the switch.
    std::vector<juce::File> staying;
    for (const auto& file : files)
        if (! file.deleteFile())
            staying.push_back (file);

    if (! staying.empty())
        problem = what + lineBreak + listOf (staying, pack.sampleFolder);
}

//==================================================================================================
// References

juce::String QFLibraryManager::ArchiveSamplesJob::makeArchivedSampleReference (const juce::String& reference) const
{
    if (pack.sampleFolder == juce::File() || reference.contains (QFDocumentTypes::sampleArchiveExtension))
        return reference;

    // A sample outside the pack's folder is not in the archive, so its reference must keep
    // pointing at the loose file.
    const auto sample = resolveReference (reference);
    if (! sample.isAChildOf (pack.sampleFolder))
        return reference;

    // The entry name keeps its own "/" between folders: the engine splits at the last backslash.
    const auto archivePath =
        withSeparator (getArchiveFile().getRelativePathFrom (pack.libraryFolder), separatorOf (reference));
    // With the pack folder "Kit" and an archive called A, "Kit\drums\kick.wav" becomes
    // "Kit\A\drums/kick.wav". An absolute reference into the folder also comes out relative to the
    // library.
    return archivePath + juce::String::charToString (entrySeparator) + sample.getRelativePathFrom (pack.sampleFolder);
}

juce::String QFLibraryManager::ArchiveSamplesJob::makeLooseSampleReference (const juce::String& reference) const
{
    const auto split = reference.lastIndexOfChar (entrySeparator);
    if (pack.sampleFolder == juce::File() || ! reference.contains (QFDocumentTypes::sampleArchiveName) || split < 0)
        return reference;

    // "Kit\A\drums/kick.wav" splits into the archive "Kit\A" and the entry "drums/kick.wav", and
    // ends as "Kit\drums\kick.wav".
    const auto container = reference.substring (0, split);
    const auto archiveFile = resolveReference (container);
    if (! archiveFile.isAChildOf (pack.sampleFolder))
        return reference;

    const auto sample = archiveFile.getParentDirectory().getChildFile (reference.substring (split + 1));
    // Checked again because ".." in the entry part could lead out of the folder that the archive
    // lies in.
    if (! sample.isAChildOf (pack.sampleFolder))
        return reference;
    // The separator is taken from the archive's part alone, since the whole reference holds a
    // backslash before the entry even when its folders use slashes.
    return withSeparator (sample.getRelativePathFrom (pack.libraryFolder), separatorOf (container));
}

juce::File QFLibraryManager::ArchiveSamplesJob::resolveReference (const juce::String& reference) const
{
    const auto path = reference.replaceCharacter ('\\', juce::File::getSeparatorChar());
    // "." and ".." are resolved in the text, because the callers' test for a child of the pack's
    // folder compares paths. A relative reference without a library folder gives an empty file,
    // which that test rejects.
    if (juce::File::isAbsolutePath (path))
        return toFile (toPath (juce::File (path)).lexically_normal());
    if (pack.libraryFolder == juce::File())
        return {};
    return pack.libraryFolder.getChildFile (path);
}

juce::File QFLibraryManager::ArchiveSamplesJob::getArchiveFile() const
{
    return pack.sampleFolder.getChildFile (QFDocumentTypes::sampleArchiveName);
}

void QFLibraryManager::ArchiveSamplesJob::advanceProgress (double step)
{
    // Loading and storing are two separate steps, so this needs the job to be the only writer of
    // the value. The limit absorbs rounding when many small steps add up.
    if (progress != nullptr)
        setProgress (juce::jlimit (0.0, 1.0, std::atomic_ref<double> (*progress).load() + step));
}

void QFLibraryManager::ArchiveSamplesJob::setProgress (double value)
{
    // The popup's bar reads the value on the message thread meanwhile.
    if (progress != nullptr)
        std::atomic_ref<double> (*progress).store (value);
}
