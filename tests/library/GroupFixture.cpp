/*
 * Gives the group tests a library in a fresh folder and helpers that fill it, load a live layer
 * and wait for background work. Sounds added to a layer refer to files in that folder, and group
 * files name them relative to it.
 */
#include "library/GroupFixture.h"

#include "core/QFDocumentTypes.h"
#include "core/qfl/ThreadPool.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "support/MessagePump.h"

namespace grouptest
{
GroupFixture::GroupFixture()
{
    library().libraryPath = libraryFolder();
}

juce::File GroupFixture::writeSample (const juce::String& relativePath) const
{
    return samples.writeWav ("Library/" + relativePath, 441, 44100.0);
}

void GroupFixture::addSounds (int layer, const std::vector<juce::File>& files)
{
    // Continues above the sounds already there: a layer with two sounds goes on at key 38, so
    // repeated calls do not share keys.
    int key = 36 + (int) liveLayer (layer).sounds.size();
    for (const auto& file : files)
    {
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        description.keyRange = { key, key + 1 };
        description.lowKey = key;
        description.rootNote = key;
        liveLayer (layer).addSound (description, 0, 0, false);
        ++key;
    }
}

std::vector<juce::File> GroupFixture::samplesOf (int layer)
{
    std::vector<juce::File> files;
    for (const auto& sound : liveLayer (layer).sounds)
        files.push_back (sound->entries.front().file.getFile());
    return files;
}

void GroupFixture::writeGroup (const juce::String& key, const std::vector<juce::File>& files)
{
    juce::XmlElement group (QFDocumentTypes::groupTypeId);
    // Written without the manager's save, which is why the list has to be refreshed afterwards.
    for (const auto& file : files)
        group.createNewChildElement ("S")->setAttribute ("f0", file.getRelativePathFrom (libraryFolder()));
    const auto target = groups().getGroupFile (key);
    target.getParentDirectory().createDirectory();
    group.writeTo (target);
    groups().refreshGroupList();
}

void GroupFixture::finishPoolJobs()
{
    const auto pool = qfl::ThreadPool::getSharedInstance();
    testsupport::pumpMessagesUntil ([&pool] { return pool->getNumJobs() == 0; }, 30000);
    // The pool can be empty while messages posted by its last job still wait; without this, a
    // callback could arrive after the test has read its result.
    testsupport::pumpMessagesFor (20);
}

std::vector<QFPopupType> GroupFixture::takePopupTypes()
{
    std::vector<QFPopupType> types;
    for (const auto& message : takePopups())
        types.push_back (message.type);
    return types;
}
} // namespace grouptest
