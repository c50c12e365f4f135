/*
 * Writes a pack and what it depends on into one zip archive on a pool thread. runJob first lets
 * collectEntries build the pack document and queue the entries, then writeArchive streams them
 * into a temporary file that finally replaces the target. The order in collectEntries matters:
 * presets tell which groups are needed, and presets and groups together fill the samples list,
 * whose positions replace the sample references. Sample streams are opened through callbacks that
 * point back to this job, so it has to outlive the writer.
 */
#include "library/QFExportPackJob.h"

#include "core/QFDocumentTypes.h"
#include "core/QFStoredNames.h"
#include "core/qfl/ZipWriter.h"
#include "engine/QFSoundResource.h"
#include "library/QFFLACConverterInputStream.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "library/QFPackArchive.h"
#include "library/QFScopedProgressPopup.h"
#include "session/QFPopupController.h"

namespace
{
constexpr int archiveBufferBytes = 32768;

std::function<std::unique_ptr<juce::InputStream>()> streamOfText (const juce::String& text)
{
    return [text]() -> std::unique_ptr<juce::InputStream>
    {
        // The size counts the terminating zero, which must not reach the archive, hence the minus
        // one. The last argument makes the stream copy the bytes, so it does not depend on the
        // lambda's text.
        const auto utf8 = text.toUTF8();
        return std::make_unique<juce::MemoryInputStream> (utf8.getAddress(), utf8.sizeInBytes() - 1, true);
    };
}
} // namespace

QFLibraryManager::ExportPackJob::ExportPackJob (QFLibraryManager& owner, QFLibraryContext& instance, Pack packCopy,
                                                juce::File targetFile, std::function<void()> whenDone,
                                                double* progressValue, bool convertToFlac)
    : juce::ThreadPoolJob (jobName),
      manager (owner),
      context (instance),
      pack (std::move (packCopy)),
      target (std::move (targetFile)),
      onDone (std::move (whenDone)),
      progress (progressValue),
      flac (convertToFlac)
{
}

juce::ThreadPoolJob::JobStatus QFLibraryManager::ExportPackJob::runJob()
{
    bool written = false;
    const auto folder = target.getParentDirectory();
    // Noted before the folder is created, so that finish can tell a folder this job made from one
    // that was there already.
    const bool folderMade = ! folder.isDirectory();
    {
        // The inner scope destroys this popup object before finish runs onDone or raises the
        // failure message.
        const QFScopedProgressPopup popup (context.getPopupController(), QFPopupType::exportingProgress, progress);
        if (folder.createDirectory().wasOk())
        {
            // Neither file has a name another program could guess or wait for.
            const juce::TemporaryFile workFile (".qfx");
            // Lies in the target's own folder, so that folder has to exist first, and the final
            // replacement is a move within it.
            const juce::TemporaryFile archive (target);
            qfl::ZipWriter writer;
            juce::XmlElement root (QFDocumentTypes::packTypeId);
            // A failed step skips the ones after it, so the target is not touched unless the
            // archive was written in full. The work file is queued as an entry and is deleted with
            // its object, so it has to live until writeArchive returns.
            written = collectEntries (writer, root, workFile.getFile()) && writeArchive (writer, archive.getFile())
                      && archive.overwriteTargetFileWithTemporary();
        }
    }
    finish (written, folderMade);
    manager.jobEnded (this);
    return jobHasFinished;
}

void QFLibraryManager::ExportPackJob::finish (bool written, bool targetFolderMade)
{
    if (written)
    {
        if (onDone)
            onDone();
        return;
    }

    if (targetFolderMade)
        target.getParentDirectory().deleteFile(); // only when it stayed empty
    // A job that was told to stop ends without a message.
    if (! shouldExit())
        context.getPopupController().addPopupMessage (QFPopupType::failedToExportPack, {});
}

bool QFLibraryManager::ExportPackJob::collectEntries (qfl::ZipWriter& writer, juce::XmlElement& root,
                                                      const juce::File& workFile)
{
    // Goes first because it writes the image attributes that addImages then corrects or removes.
    pack.saveToXml (root);
    addImages (writer, root);

    QFKeySet groupsToExport;
    addPresets (writer, root, groupsToExport);
    addGroups (root, groupsToExport);
    addSamples (writer, root);

    // The document can be saved only now: the steps above still add lists to root, and addSamples
    // needs the finished samples list.
    if (! QFLibraryDocument::write (root, workFile))
        return false;
    writer.addFile (workFile, qfl::ZipWriter::storeLevel, QFPackArchive::documentEntryName);
    return true;
}

void QFLibraryManager::ExportPackJob::addImages (qfl::ZipWriter& writer, juce::XmlElement& root)
{
    // Image file name -> its entry name.
    std::map<juce::String, juce::String> usedEntries;
    // Icon and cover share usedEntries, so a cover that is the same file as the icon reuses the
    // icon's entry.
    addImage (writer, root, QFStoredNames::iconAttribute, pack.icon.fileName, usedEntries);
    addImage (writer, root, QFStoredNames::coverAttribute, pack.cover.fileName, usedEntries);
}

void QFLibraryManager::ExportPackJob::addImage (qfl::ZipWriter& writer, juce::XmlElement& root,
                                                const juce::String& attribute, const juce::String& fileName,
                                                std::map<juce::String, juce::String>& usedEntries)
{
    // An image may not take the pack document's entry name.
    const auto file = manager.getImageFile (fileName);
    if (! file.existsAsFile() || fileName.equalsIgnoreCase (QFPackArchive::documentEntryName))
    {
        // Without this the document would name an image that the archive does not hold.
        root.removeAttribute (attribute);
        return;
    }

    if (const auto written = usedEntries.find (fileName); written != usedEntries.end())
    {
        root.setAttribute (attribute, written->second);
        return;
    }

    // Entries are found ignoring letter case, and an import refuses two names that differ only in it.
    std::set<juce::String> taken;
    // With an icon entry Art.png, taken holds art.png, so a cover file ART.png has to get a
    // different name.
    for (const auto& [image, entry] : usedEntries)
        taken.insert (entry.toLowerCase());
    const auto entryName = QFPackArchive::makeUniqueName (fileName, taken);
    writer.addFile (file, qfl::ZipWriter::storeLevel, entryName);
    root.setAttribute (attribute, entryName);
    usedEntries[fileName] = entryName;
}

void QFLibraryManager::ExportPackJob::addPresets (qfl::ZipWriter& writer, juce::XmlElement& root,
                                                  QFKeySet& groupsToExport)
{
    auto* list = root.createNewChildElement (QFStoredNames::packPresetsTag);
    int exported = 0;
    // Unreadable presets are skipped before the counter moves, which keeps list positions and
    // entry numbers equal. With three presets and the second unreadable, the list has two elements
    // and the entries are numbered 0 and 1.
    for (const auto& key : pack.presets)
    {
        const auto file = manager.getPresetFile (key);
        auto preset = QFLibraryDocument::read (file, QFDocumentTypes::presetTypeId);
        if (preset == nullptr)
            continue;

        list->createNewChildElement (QFStoredNames::packPresetTag)
            ->setAttribute (QFStoredNames::nameAttribute, file.getFileNameWithoutExtension());
        // Must come before toString below, since the entry keeps the text as it is at that moment.
        rewritePresetLayers (*preset, groupsToExport);
        writer.addEntry (streamOfText (preset->toString()), qfl::ZipWriter::storeLevel,
                         QFPackArchive::presetEntryName (exported++), file.getLastModificationTime().toMilliseconds());
    }
}

void QFLibraryManager::ExportPackJob::rewritePresetLayers (juce::XmlElement& preset, QFKeySet& groupsToExport)
{
    auto* layers = preset.getChildByName (QFStoredNames::layersTag);
    if (layers == nullptr)
        return;

    auto& groupManager = context.getGroupManager();
    for (int layer = 0; layer < numLayers; ++layer)
    {
        // Layers are matched by their position among the child elements, not by a name or number
        // in them.
        auto* layerElement = layers->getChildElement (layer);
        if (layerElement == nullptr)
            continue;

        const auto groupAttribute = QFStoredNames::groupAttribute (layer);
        if (auto* sounds = layerElement->getChildByName (QFStoredNames::soundsTag))
        {
            for (auto* sound : sounds->getChildWithTagNameIterator (QFStoredNames::soundTag))
                rewriteReferences (*sound);
            // A layer with sounds of its own carries its references itself, so its group name is
            // emptied and the group is not exported on its account.
            preset.setAttribute (groupAttribute, juce::String());
            continue;
        }

        // A group that is unknown or has no file is left out of the export, while the preset keeps
        // the name.
        const auto groupKey = preset.getStringAttribute (groupAttribute);
        if (groupKey.isNotEmpty() && groupManager.containsGroup (groupKey)
            && groupManager.getGroupFile (groupKey).existsAsFile())
            groupsToExport.insert (groupKey);
    }
}

void QFLibraryManager::ExportPackJob::addGroups (juce::XmlElement& root, const QFKeySet& groupsToExport)
{
    auto* list = root.createNewChildElement (QFStoredNames::packGroupsTag);
    auto& groupManager = context.getGroupManager();
    for (const auto& key : groupsToExport)
    {
        auto group = QFLibraryDocument::read (groupManager.getGroupFile (key), QFDocumentTypes::groupTypeId);
        if (group == nullptr)
            continue;

        // Presets refer to a group by this key, so the exported element has to carry the same text
        // for the two to match.
        group->setAttribute (QFStoredNames::nameAttribute, key);
        for (auto* sound : group->getChildIterator())
            rewriteReferences (*sound);
        // The list element takes ownership, hence the release.
        list->addChildElement (group.release());
    }
}

void QFLibraryManager::ExportPackJob::rewriteReferences (juce::XmlElement& sound)
{
    // Collected first: removing an attribute moves the ones after it.
    juce::StringArray names;
    for (int i = 0; i < sound.getNumAttributes(); ++i)
        if (QFStoredNames::isSampleReference (sound.getAttributeName (i)))
            names.add (sound.getAttributeName (i));

    for (const auto& name : names)
    {
        // Equal samples get equal positions. If the reference resolves to the third sample in the
        // list, the attribute becomes 2, because positions count from 0.
        const auto position = addSample (sound.getStringAttribute (name));
        if (position < 0)
            sound.removeAttribute (name);
        else
            sound.setAttribute (name, position);
    }
}

// Compares resolved full paths rather than the reference texts, so two spellings that lead to one
// file share a position. The search is linear over the samples found so far.
int QFLibraryManager::ExportPackJob::addSample (const juce::String& reference)
{
    const auto sample = context.getGroupManager().getSampleFile (reference);
    const auto found = std::find_if (samples.begin(), samples.end(),
                                     [&sample] (const qfl::File& listed)
                                     { return listed.getFullPathName() == sample.getFullPathName(); });
    if (found != samples.end())
        return (int) std::distance (samples.begin(), found);

    // An archive that lacks the entry cannot give the sample either.
    if (! getContainerLocation (sample).getFile().existsAsFile()
        || (isArchiveEntry (sample) && openSoundStream (sample) == nullptr))
        return -1;

    // Positions handed out earlier are already written into presets and groups, so the list may
    // grow at its end but must not be reordered or shortened.
    samples.push_back (sample);
    return (int) samples.size() - 1;
}

void QFLibraryManager::ExportPackJob::addSamples (qfl::ZipWriter& writer, juce::XmlElement& root)
{
    auto* list = root.createNewChildElement (QFStoredNames::packSamplesTag);
    for (size_t position = 0; position < samples.size(); ++position)
    {
        // The list element and the archive entry are made from the same position, which is what
        // lets a rewritten reference find its sample.
        const auto& sample = samples[position];
        list->createNewChildElement (QFStoredNames::packSampleTag)
            ->addTextElement (QFPackArchive::listedSampleName (sample.getFullPathName(), flac));

        // A sample inside an archive is no file on disk with a time of its own, so it gets 0.
        const auto time = isArchiveEntry (sample) ? 0 : sample.getFile().getLastModificationTime().toMilliseconds();
        // The callback holds its own copy of the sample and opens it when the writer asks, so the
        // samples are not all open or converted at once.
        writer.addEntry ([this, sample] { return openSample (sample); }, qfl::ZipWriter::storeLevel,
                         QFPackArchive::sampleEntryName ((int) position), time);
    }
}

// Called back during writeArchive. A request to stop is looked at before a sample is opened, so it
// takes effect at the next sample at the latest.
std::unique_ptr<juce::InputStream> QFLibraryManager::ExportPackJob::openSample (const qfl::File& sample)
{
    // A null stream ends the write: a sample that cannot be read or decoded fails the export.
    if (shouldExit())
        return nullptr;

    auto stream = openSoundStream (sample);
    if (! flac || stream == nullptr)
        return stream;

    // Each format tries the stream in turn and rewinds it after a refusal; the first reader wins.
    std::unique_ptr<juce::AudioFormatReader> reader (context.getFormatManager().createReaderFor (std::move (stream)));
    auto converted = std::make_unique<FLACConverterInputStream> (std::move (reader));
    // Converting before the stream is handed out lets a failure end as a null stream instead of a
    // damaged entry.
    if (! converted->convertToFlac())
        return nullptr;
    return converted;
}

bool QFLibraryManager::ExportPackJob::writeArchive (qfl::ZipWriter& writer, const juce::File& temporaryArchive)
{
    // The stream is local so that the file is closed on return, before runJob moves it over the
    // target.
    juce::FileOutputStream out (temporaryArchive, archiveBufferBytes);
    if (! out.openedOk() || ! writer.writeToStream (out, progress, { 0.0, 1.0 }))
        return false;
    // Buffered bytes may reach the disk only here, so the status is read after the flush. Read
    // earlier, it could miss a disk that fills up on the last block.
    out.flush();
    return out.getStatus().wasOk();
}
