#include "library/QFGroupManager.h"

#include "core/qfl/GuardedXml.h"

#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "model/QFInstanceContext.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "session/QFPopupController.h"

QFGroupManager::QFGroupManager (QFInstanceContext& instance, juce::File& library)
    : context (instance), libraryPath (library)
{
}

bool QFGroupManager::loadGroupWithName (const juce::String& groupId, juce::uint8 layer)
{
    if (groupId.isEmpty())
        setGroupName (layer, {});
    return false;
}

bool QFGroupManager::loadGroupWithName (const juce::String& groupId, QFLayer& layer, bool preview)
{
    // The file is read before the lock is taken, so the audio thread never waits on the disk.
    const auto group = groupId.isEmpty() ? nullptr : qfl::GuardedXml::parse (getGroupFile (groupId).loadFileAsString());

    const juce::ScopedLock callbackLock (context.getCallbackLock());
    if (groupId.isEmpty())
    {
        if (! preview)
            setGroupName (layer.getIndex(), {});
        return false;
    }

    if (group == nullptr || ! group->hasTagName (QFDocumentTypes::groupTypeId))
    {
        if (! preview)
            setGroupName (layer.getIndex(), {});
        context.getPopupController().addPopupMessage (QFPopupType::failedToLoadGroup, groupId.substring (1));
        return false;
    }

    layer.getRenderer().stopAllVoices();
    layer.loadSounds (*group);
    if (! preview)
    {
        setGroupName (layer.getIndex(), groupId);
        layer.touched = false;
        layer.listeners.call (&QFLayer::Listener::groupChanged);
    }
    return true;
}

juce::File QFGroupManager::getGroupFile (const juce::String& groupId) const
{
    const auto& folder = QFDefaultFolders::get().groupsFolder;
    const auto file = folder.getChildFile (groupId.substring (1) + QFDocumentTypes::groupFileExtension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

qfl::File QFGroupManager::getSampleFile (const juce::String& reference) const
{
    if (reference.isEmpty())
        return {};

    // The backslash before an archive's entry name is part of the location, not a folder.
    const auto archiveEnd = reference.indexOf (QFDocumentTypes::sampleArchiveExtension + "\\");
    const auto foldersEnd =
        archiveEnd < 0 ? reference.length() : archiveEnd + QFDocumentTypes::sampleArchiveExtension.length();
    const auto separator = juce::File::getSeparatorChar();
    const auto path =
        reference.substring (0, foldersEnd).replaceCharacter ('\\', separator).replaceCharacter ('/', separator)
        + reference.substring (foldersEnd);

    if (juce::File::isAbsolutePath (path))
        return qfl::File (path);
    if (libraryPath == juce::File())
        return {};
    return qfl::File (libraryPath.getChildFile (path).getFullPathName());
}

juce::String QFGroupManager::getGroupName (int layer) const
{
    return juce::isPositiveAndBelow (layer, numLayers) ? groupNames[(size_t) layer] : juce::String();
}

void QFGroupManager::setGroupName (int layer, const juce::String& groupName)
{
    if (juce::isPositiveAndBelow (layer, numLayers))
        groupNames[(size_t) layer] = groupName;
}
