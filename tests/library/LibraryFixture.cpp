/*
 * Gives the library tests a clean start and direct access to the files behind the library. Index
 * saves run as jobs on the shared pool, so the helpers that delete folders or read the index wait
 * for those jobs first. The write helpers bypass the library, which learns of new files when a
 * test calls loadContent(). Popups collect in a log until takePopups() empties it.
 */
#include "library/LibraryFixture.h"

#include "core/QFApplicationDataFolder.h"
#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/ThreadPool.h"

namespace librarytest
{
void clearLibraryFolders()
{
    // A save still queued could otherwise write the index back after the folder is gone.
    waitForIndexSaves();
    QFDefaultFolders::get().presetsFolder.deleteRecursively();
    QFDefaultFolders::get().groupsFolder.deleteRecursively();
    QFDefaultFolders::get().patternsFolder.deleteRecursively();
    QFDefaultFolders::get().defaultLibraryFolder.deleteRecursively();
}

void waitForIndexSaves()
{
    const auto pool = qfl::ThreadPool::getSharedInstance();
    // Passing false includes queued jobs. The match is by job name, so saves of other instances in
    // the process are awaited too, without a time limit.
    while (pool->getNamesOfAllJobs (false).contains (qfl::ThreadPool::libraryIndexSaveJobName))
        juce::Thread::sleep (1);
}

std::map<juce::String, juce::MemoryBlock> snapshotOf (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> snapshot;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        if (entry.isDirectory())
            bytes.append ("<dir>", 5);
        else if (! QFLibraryDocument::isRegularFile (entry.getFile()))
            bytes.append ("<special>", 9);
        else
            entry.getFile().loadFileAsData (bytes);
        // Relative paths in a sorted map make two snapshots comparable whatever order the disk
        // lists its entries in.
        snapshot[entry.getFile().getRelativePathFrom (folder)] = bytes;
    }
    return snapshot;
}

LibraryFixture::LibraryFixture()
{
    manager().getPopupController().addListener (&popupLog);
}

LibraryFixture::~LibraryFixture()
{
    // The log is declared after render and so is destroyed before it; without this the controller
    // would keep a pointer to a dead listener.
    manager().getPopupController().removeListener (&popupLog);
    waitForIndexSaves();
}

juce::File LibraryFixture::writePreset (const juce::String& key, Tags tags, const std::array<juce::String, 4>& groups)
{
    juce::XmlElement preset (QFDocumentTypes::presetTypeId);
    preset.setAttribute ("v", 1);
    for (size_t layer = 0; layer < groups.size(); ++layer)
        preset.setAttribute ("g" + juce::String (layer), groups[layer]);
    // Tags { 5, 0, 0 } become t0="5", t1="0" and t2="0"; zero tags and empty group names are
    // written out as well.
    for (size_t slot = 0; slot < tags.size(); ++slot)
        preset.setAttribute ("t" + juce::String (slot), (int) tags[slot]);

    const auto file = library().getPresetFile (key);
    file.getParentDirectory().createDirectory();
    preset.writeTo (file);
    return file;
}

juce::File LibraryFixture::writePresetText (const juce::String& key, const juce::String& text)
{
    const auto file = library().getPresetFile (key);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

void LibraryFixture::writeIndex (const juce::String& text)
{
    // Does not wait for queued saves, so let an earlier saveContent() finish first, for example
    // through readIndex().
    library().getIndexFile().replaceWithText (text);
}

juce::String LibraryFixture::readIndex()
{
    waitForIndexSaves();
    return library().getIndexFile().loadFileAsString();
}

void LibraryFixture::addPack (const juce::String& name, std::initializer_list<const char*> keys)
{
    QFLibraryManager::Pack pack;
    pack.name = name;
    for (const auto* key : keys)
        pack.presets.insert (key);
    library().packs.push_back (pack);
}

std::vector<QFPopupController::Message> LibraryFixture::takePopups()
{
    // Hands the messages over and leaves the log empty, so no popup is returned twice.
    return std::exchange (popupLog.raised, {});
}
} // namespace librarytest
