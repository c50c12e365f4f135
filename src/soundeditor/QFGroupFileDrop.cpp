/*
 * Turns a dropped file into a library group and loads it into a layer. load() takes the group's
 * name from the file and picks one of two paths. A document is read here, stored under that name
 * and loaded at once; an archive goes to the group manager's import and is loaded only when
 * groupChanged() reports its key. pendingImportKey and pendingImportLayer join the two halves of
 * the archive path, and an empty key means that nothing is awaited.
 */
#include "soundeditor/QFGroupFileDrop.h"

#include "core/QFDocumentTypes.h"
#include "core/QFStoredNames.h"
#include "library/QFLibraryDocument.h"
#include "processor/QFManager.h"
#include "session/QFPopupController.h"
#include "soundeditor/QFGroupNameFilter.h"

namespace
{
// The library's keys are the plain name behind one prefix character; popups get the name without
// it.
juce::String keyForName (const juce::String& name)
{
    return juce::String::charToString (QFGroupManager::keyPrefix) + name;
}
} // namespace

QFGroupFileDrop::QFGroupFileDrop (QFManager& owner) : manager (owner)
{
    manager.getGroupManager().listeners.add (this);
}

QFGroupFileDrop::~QFGroupFileDrop()
{
    manager.getGroupManager().listeners.remove (this);
}

bool QFGroupFileDrop::isGroupFileDrag (const juce::StringArray& files)
{
    // Only the first file decides, and the comparison is case-sensitive.
    return ! files.isEmpty()
           && (files[0].endsWith (QFDocumentTypes::groupFileExtension)
               || files[0].endsWith (QFDocumentTypes::groupArchiveExtension));
}

void QFGroupFileDrop::load (const juce::File& file, juce::uint8 layer)
{
    const bool archive = file.getFileName().endsWith (QFDocumentTypes::groupArchiveExtension);
    // A document named "Bass#1" becomes the group "Bass1". One named "###" has no character left
    // and ends in the failure message, as an empty name could not serve as a key.
    const auto name = archive ? QFGroupManager::groupNameOfArchive (file)
                              : QFGroupNameFilter::filter (file.getFileNameWithoutExtension());
    if (name.isEmpty())
        manager.getPopupController().addPopupMessage (QFPopupType::failedToImportGroup, {});
    else if (archive)
        loadArchive (file, name, layer);
    else
        loadDocument (file, name, layer);
}

void QFGroupFileDrop::loadArchive (const juce::File& archive, const juce::String& name, juce::uint8 layer)
{
    const auto key = keyForName (name);
    if (! manager.getGroupManager().containsGroup (key))
    {
        importArchive (archive, key, layer, false);
        return;
    }
    // The callback holds copies of the file, key and layer for an answer that comes after this
    // call has returned. The weak reference turns null if this object is deleted first, and the
    // answer then does nothing.
    manager.getPopupController().addPopupMessage (QFPopupType::confirmOverwriteGroup, name,
                                                  [self = juce::WeakReference<QFGroupFileDrop> (this), archive, key,
                                                   layer] (int result)
                                                  {
                                                      if (self != nullptr && result == QFPopupController::resultYes)
                                                          self->importArchive (archive, key, layer, true);
                                                  });
}

void QFGroupFileDrop::loadDocument (const juce::File& file, const juce::String& name, juce::uint8 layer)
{
    auto& groups = manager.getGroupManager();
    auto& popups = manager.getPopupController();
    const auto key = keyForName (name);
    // Dropping the library's own file would otherwise ask whether the group may overwrite itself.
    if (groups.containsGroup (key) && groups.getGroupFile (key) == file)
    {
        groups.loadGroupWithName (key, layer);
        return;
    }

    // Read before any question is asked, so an unreadable file gets its message straight away and
    // a Yes stores the content as it was at the drop.
    auto group = QFLibraryDocument::read (file, QFDocumentTypes::groupTypeId);
    if (group == nullptr)
    {
        popups.addPopupMessage (QFPopupType::failedToImportGroup, {});
        return;
    }
    if (! groups.containsGroup (key))
    {
        storeAndLoadGroup (std::move (group), key, layer);
        return;
    }
    // std::function must be copyable, which a lambda holding a unique_ptr is not. The callback
    // therefore shares the element and hands storeAndLoadGroup() a copy of its own.
    std::shared_ptr<juce::XmlElement> shared (group.release());
    popups.addPopupMessage (QFPopupType::confirmOverwriteGroup, name,
                            [self = juce::WeakReference<QFGroupFileDrop> (this), shared, key, layer] (int result)
                            {
                                if (self != nullptr && result == QFPopupController::resultYes)
                                    self->storeAndLoadGroup (std::make_unique<juce::XmlElement> (*shared), key, layer);
                            });
}

void QFGroupFileDrop::storeAndLoadGroup (std::unique_ptr<juce::XmlElement> group, const juce::String& key,
                                         juce::uint8 layer)
{
    auto& groups = manager.getGroupManager();
    // The element is all that saveImportedGroup() receives, so the key must be in it first. It
    // replaces whatever name the file carried inside.
    group->setAttribute (QFStoredNames::nameAttribute, key);
    if (! groups.saveImportedGroup (group.get()))
    {
        manager.getPopupController().addPopupMessage (QFPopupType::failedToImportGroup, {});
        return;
    }
    groups.loadGroupWithName (key, layer);
}

void QFGroupFileDrop::importArchive (const juce::File& archive, const juce::String& key, juce::uint8 layer,
                                     bool replaceExisting)
{
    // Set before the import starts, so a groupChanged() call made from within importGroup()
    // already finds them. A second import replaces the one awaited so far.
    pendingImportKey = key;
    pendingImportLayer = layer;
    manager.getGroupManager().importGroup (juce::URL (archive), layer, replaceExisting);
}

void QFGroupFileDrop::groupChanged (const juce::String& groupKey)
{
    // The import makes the archive's group the layer's group; its sounds are loaded here.
    if (pendingImportKey.isEmpty() || groupKey != pendingImportKey)
        return;
    auto& groups = manager.getGroupManager();
    // Cleared before the load, so a groupChanged() call raised by loading finds nothing awaited
    // and does not load again.
    pendingImportKey.clear();
    if (groups.getGroupName (pendingImportLayer) == groupKey)
        groups.loadGroupWithName (groupKey, pendingImportLayer);
}

// Without this a failed import would leave its key waiting, and a later change to a group of that
// name could load it into the old layer.
void QFGroupFileDrop::showGroupPopupForSoundEditorChanged (bool show)
{
    // Sent when an import ends, imported or not.
    if (! show)
        pendingImportKey.clear();
}
