/*
 * Converts between the index XML and the manager's library folder, favourites and packs. Loading
 * writes straight into the manager's members through references, so its caller must already hold
 * the lock. Saving takes the lock itself, just long enough to build an XML snapshot, and hands
 * that snapshot to a pool job which writes it to disk. The job owns its document and target path,
 * so it needs neither the live content nor the lock.
 */
#include "library/QFLibraryIndex.h"

#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/QFStoredNames.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFLibraryDocument.h"
#include "library/QFPresetKey.h"
#include "library/QFPresetStore.h"

namespace
{
const juce::Identifier versionAttribute (QFStoredNames::versionAttribute);
const juce::Identifier productVersionAttribute (QFStoredNames::productVersionAttribute);
const juce::Identifier pathAttribute ("path");
const juce::String favouritesTag ("Favorite");
const juce::String favouriteTag ("F");
const juce::String packsTag ("Packs");
const juce::String packTag ("Pack");
const juce::String packPresetTag ("P");

// Stands in when the index names no usable folder. createIndexDocument leaves the path out when it
// equals this one, so such an index follows whatever default applies when it is next read.
const juce::File& defaultLibraryFolder()
{
    return QFDefaultFolders::get().defaultLibraryFolder;
}
} // namespace

//==================================================================================================

class QFLibraryIndex::SaveContentJob : public juce::ThreadPoolJob
{
public:
    SaveContentJob (juce::File target, std::unique_ptr<juce::XmlElement> snapshot)
        : juce::ThreadPoolJob (qfl::ThreadPool::libraryIndexSaveJobName),
          file (std::move (target)),
          document (std::move (snapshot))
    {
    }

    JobStatus runJob() override
    {
        // Nothing is shown: the index follows the model and every later change writes it again.
        // A failed write leaves the previous index in place.
        if (! QFLibraryDocument::write (*document, file))
            juce::Logger::writeToLog ("The library index could not be written: " + file.getFullPathName());
        return jobHasFinished;
    }

private:
    juce::File file;
    std::unique_ptr<juce::XmlElement> document;
};

//==================================================================================================

QFLibraryIndex::QFLibraryIndex (juce::CriticalSection& managerLock, Content indexContent,
                                const QFPresetStore& presetStore, const juce::File& imageFolder)
    : lock (managerLock),
      content (indexContent),
      presets (presetStore),
      imageCacheFolder (imageFolder),
      indexFile (QFDefaultFolders::get().presetsFolder.getChildFile (QFLibraryManager::indexFileName))
{
}

void QFLibraryIndex::load()
{
    if (const auto index = QFLibraryDocument::read (indexFile, QFDocumentTypes::presetLibraryTypeId))
        readIndex (*index);
}

void QFLibraryIndex::readIndex (const juce::XmlElement& index)
{
    // The members of Content are references, so assigning to these names changes the manager's own
    // data.
    auto& [libraryPath, favorites, packs] = content;
    const auto path = index.getStringAttribute (pathAttribute);
    // A missing attribute gives an empty string, which is not absolute, so it takes the default
    // just as a relative path does.
    libraryPath = juce::File::isAbsolutePath (path) ? juce::File (path) : defaultLibraryFolder();

    // Keys come from a file anyone may have edited: one that could leave its folder is dropped.
    favorites.clear();
    // The set ignores letter case: with entries "Lead" and then "lead", the first spelling stays
    // and the second insert does nothing.
    if (const auto* favouriteList = index.getChildByName (favouritesTag))
        for (const auto* entry : favouriteList->getChildIterator())
            if (const auto key = entry->getAllSubText(); QFPresetKey::isSafe (key))
                favorites.insert (key);

    packs.clear();
    if (const auto* packList = index.getChildByName (packsTag))
    {
        for (const auto* element : packList->getChildIterator())
        {
            Pack pack;
            pack.loadFromXml (element, imageCacheFolder);
            // A key stays in its pack only while its preset file exists, so presets deleted in the
            // meantime drop out here. The pack itself is added even when no key is left.
            for (const auto* entry : element->getChildIterator())
                if (const auto key = entry->getAllSubText(); presets.getPresetFile (key).existsAsFile())
                    pack.presets.insert (key);
            packs.push_back (std::move (pack));
        }
    }
}

// Reads the live members, so the lock must be held for the whole call.
std::unique_ptr<juce::XmlElement> QFLibraryIndex::createIndexDocument() const
{
    const auto& [libraryPath, favorites, packs] = content;
    auto document = std::make_unique<juce::XmlElement> (QFDocumentTypes::presetLibraryTypeId);
    document->setAttribute (versionAttribute, QFDocumentTypes::formatVersion);
    document->setAttribute (productVersionAttribute, QFDocumentTypes::productVersion);
    if (libraryPath.getFullPathName() != defaultLibraryFolder().getFullPathName())
        document->setAttribute (pathAttribute, libraryPath.getFullPathName());

    auto* favouriteList = document->createNewChildElement (favouritesTag);
    for (const auto& key : favorites)
        favouriteList->createNewChildElement (favouriteTag)->addTextElement (key);

    auto* packList = document->createNewChildElement (packsTag);
    for (const auto& pack : packs)
    {
        auto* element = packList->createNewChildElement (packTag);
        pack.saveToXml (*element);
        for (const auto& key : pack.presets)
            element->createNewChildElement (packPresetTag)->addTextElement (key);
    }
    return document;
}

void QFLibraryIndex::save (qfl::ThreadPool& pool) const
{
    std::unique_ptr<juce::XmlElement> snapshot;
    {
        // The scope ends before the job is queued, so that this method does not itself hold the
        // lock while addNamedJob waits for a running disk write.
        const juce::ScopedLock sl (lock);
        snapshot = createIndexDocument();
    }

    // Drops a save still queued and waits for a running one (which never takes the lock).
    pool.addNamedJob (new SaveContentJob (indexFile, std::move (snapshot)));
}
