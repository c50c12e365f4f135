#pragma once

#include "core/QFConstants.h"
#include "core/qfl/File.h"
#include "core/qfl/ListenerList.h"
#include "library/QFKeySet.h"
#include "model/QFLayerGroups.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class QFLibraryContext;
class QFLayer;

namespace qfl
{
class ThreadPool;
}

/** The groups of sounds of the library: named sound lists of one layer, each in its own document
    "<name>.pmgrp" in the Groups folder, known by the key "G" + name. The manager knows the keys,
    the group of each layer and the flags the group pages share; it loads a group into a layer,
    saves a layer's sounds as a group, removes and duplicates groups, and exports and imports
    groups as archives with their samples.

    The user interface calls it on the message thread; a state restore may load groups from the
    host's thread, and the import runs on the pool. The keys and the layers' groups are therefore
    read and changed under the manager's own lock; listeners are told on the message thread. */
class QFGroupManager : public QFLayerGroups
{
public:
    static constexpr int numLayers = QFConstants::numLayers;
    static constexpr juce::juce_wchar keyPrefix = 'G';
    /** The library's folder for the samples of imported groups, one folder per group. It lies
        beside "Imported Samples", whose folders belong to packs: removing or archiving a pack of
        the group's name never takes the group's samples. */
    static constexpr const char* importedGroupsFolderName = "Imported Groups";
    /** Appended to a group's name by duplicateCurrentGroup. */
    static constexpr const char* copySuffix = " Copy";

    /** Told on the message thread; every callback has an empty default body. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void groupChanged (const juce::String& /*groupKey*/) {}
        virtual void createGroupActiveChanged (bool) {}
        virtual void groupListChanged() {}
        virtual void editGroupNameActiveChanged (bool) {}
        virtual void showGroupPopupChanged (bool /*show*/, juce::Component* /*anchor*/, juce::int8 /*layer*/) {}
        virtual void showGroupPopupForSoundEditorChanged (bool) {}
    };

    /** libraryPath is the library manager's sample library folder, followed when it moves. */
    QFGroupManager (QFLibraryContext& context, const juce::File& libraryPath);
    ~QFGroupManager() override;

    //==============================================================================================
    // Keys

    /** Rebuilds the keys from the .pmgrp files directly in the Groups folder; no file is opened.
        Showing a group list does it first. */
    void refreshGroupList();
    /** The known keys, in set order. The first read of the keys lists the folder when nothing
        has yet, so that an instance that shows no list still knows the groups on disk. */
    QFKeySet getGroups() const;
    bool containsGroup (const juce::String& groupKey) const;
    /** The group key of each layer, empty for none. */
    std::array<juce::String, numLayers> getCurrentGroupIds() const;

    /** The group file of a key; an empty file for a key whose name is not one safe file name (it
        would name a file outside the Groups folder, or none). */
    juce::File getGroupFile (const juce::String& groupKey) const;
    const juce::File& getGroupsFolder() const noexcept { return groupsFolder; }

    /** A stored sample reference as a file. Both "/" and "\" separate folders (documents written
        elsewhere use "\"), except the backslash that separates a sample archive from its entry. A
        full path stays as it is; a relative one lies in the sample library folder. An empty
        reference, or a relative one while there is no library folder, gives an empty file. */
    qfl::File getSampleFile (const juce::String& reference) const override;
    juce::File getSampleLibraryFolder() const override { return libraryPath; }

    /** The layer's group key; the empty text for none or an index outside 0..3. */
    juce::String getGroupName (int layer) const override;
    /** Records the layer's group key without loading it and sends groupChanged. */
    void setGroupName (int layer, const juce::String& groupKey) override;

    //==============================================================================================
    // Loading and saving

    /** Loads a group into a layer of the live state (its voices stopped first) and makes it the
        layer's group. A missing or unreadable group file, or one of another document type, raises
        popup 11 with the name, clears the layer's key and forgets the key; the layer keeps its
        sounds. The empty key clears the layer's key. False when nothing was loaded. */
    bool loadGroupWithName (const juce::String& groupKey, juce::uint8 layer, bool unused = false);
    /** The same for a given layer, whose voices are not stopped. With previewOnly (a layer of an
        audition state) only the sounds are loaded: keys, flags and listeners are left alone, but
        a failure still raises its popup. */
    bool loadGroupWithName (const juce::String& groupKey, QFLayer& layer, bool previewOnly) override;

    /** Writes the live layer's sounds as the group and makes it the layer's group, replacing a
        group of that key without asking. False, with nothing changed, when the file cannot be
        written. */
    bool saveGroupWithName (const juce::String& groupKey, juce::uint8 layer);
    /** Deletes a group; the layers that used it keep their sounds without a group. Nothing changes
        when its file stays. */
    void removeGroup (const juce::String& groupKey);
    /** Saves the layer's sounds as its group's name + " Copy"; nothing without a group. */
    void duplicateCurrentGroup (juce::uint8 layer);
    /** Ends the save-as flow with the typed name; the empty name raises popup 15. */
    void confirmSaveGroupAs (juce::String name, juce::uint8 layer);
    /** Enters (emptying the layer, as an undo step) or leaves the create-group mode. */
    void setCreateGroupActive (bool active, juce::uint8 layer, bool notify);
    /** Loads the next (step > 0) or previous group after the layer's own, wrapping round. */
    void loadAdjacentGroup (juce::uint8 layer, juce::int8 step);

    /** Stores a group element read by an import; its "name" attribute holds the key. An existing
        group of that key is replaced. The element stays the caller's and loses "name". False when
        the element is null, names no safe key, or the file cannot be written. */
    bool saveImportedGroup (juce::XmlElement* group);

    /** Writes a library document (declaration, 60-column wrap, "\r\n") through a temporary sibling
        that replaces the file, creating missing folders; false, leaving the old file, on failure. */
    static bool writeXmlFile (const juce::File& file, const juce::XmlElement& element);

    //==============================================================================================
    // Group archives

    /** Exports the group of the layer with its samples to the archive target, on the pool. onDone
        runs on the pool thread after a successful export. A failure raises popup 12, drops onDone
        and leaves a file that was at target before as it was. */
    void exportGroup (const juce::File& target, std::function<void()> onDone, juce::uint8 layer);
    /** Imports an archive (a local file) on the pool as a new group named after the archive's file
        name, and makes it the layer's group without loading it. A group of that name is refused
        with popup 14, unless replaceExisting is set (the user agreed): then it is replaced once
        the imported group has been written. */
    void importGroup (const juce::URL& archive, juce::uint8 layer, bool replaceExisting = false);

    /** The name an archive's group takes: its file name without ".pmgroup" (or, lacking that, its
        last extension); empty when that is not a single safe file name ("", "." or ".."). */
    static juce::String groupNameOfArchive (const juce::File& archive);

    //==============================================================================================
    // The group pages' flags (message thread)

    void setShowGroupPopup (bool show, juce::Component* anchor, juce::int8 layer);
    void setShowGroupPopupForSoundEditor (bool show);
    void setEditGroupNameActive (bool active);

    bool isShowGroupPopup() const noexcept { return showGroupPopup; }
    bool isShowGroupPopupForSoundEditor() const noexcept { return showGroupPopupForSoundEditor; }
    bool isCreateGroupActive() const noexcept { return createGroupActive; }
    bool isEditGroupNameActive() const noexcept { return editGroupNameActive; }

    /** The sounds editor's save-as mode: set by the sounds editor, cleared by confirmSaveGroupAs. */
    bool saveAsActive = false;
    /** Progress of the running import, shown by popup 32; written through std::atomic_ref. */
    double importProgress = 0.0;

    qfl::ListenerList<Listener> listeners;

private:
    class ArchiveJob;

    QFKeySet scanGroupsFolder() const;
    void readGroupListOnce() const;
    bool loadGroup (const juce::String& groupKey, QFLayer& layer, bool previewOnly, bool stopVoices);
    /** The spelling the set holds for the key (keys differing in case are one), else the key, so
        that one key never names two files. */
    juce::String storedSpelling (const juce::String& groupKey) const;
    void insertKey (const juce::String& groupKey);
    bool eraseKey (const juce::String& groupKey);
    void setCurrentKey (int layer, const juce::String& groupKey);
    /** Clears every layer key equal to the group key; true when one was. */
    bool clearCurrentKeysOf (const juce::String& groupKey);
    void sendGroupChanged (const juce::String& groupKey);
    void sendCurrentGroupChanged (int layer);
    void sendShowGroupPopupForSoundEditorChanged();
    void sendCreateGroupActiveChanged();
    void sendEditGroupNameActiveChanged();
    /** Closes popup 32 and tells the sounds editor to close its group list. */
    void importGroupFinished();
    void emptyLayerForNewGroup (juce::uint8 layer);
    /** The export job's work: false when the group file is unreadable or the archive cannot be
        written. */
    bool exportArchive (const juce::String& groupKey, const juce::File& target);
    void importArchive (const juce::File& archive, juce::uint8 layer, const juce::File& library, bool replaceExisting,
                        ArchiveJob& job);

    bool showGroupPopup = false;
    bool showGroupPopupForSoundEditor = false;
    QFLibraryContext& context;
    const juce::File& libraryPath;
    const juce::File groupsFolder;
    /** Filled from the folder on first use by the const readers, hence mutable. */
    mutable QFKeySet groups;
    mutable bool groupListRead = false;
    bool createGroupActive = false;
    bool editGroupNameActive = false;
    std::array<juce::String, numLayers> currentGroupIds;
    /** Guards groups and currentGroupIds. */
    mutable juce::CriticalSection keysLock;
    /** A share of the process's pool, kept so that the destructor can stop this manager's jobs. */
    std::shared_ptr<qfl::ThreadPool> pool;

    JUCE_DECLARE_NON_COPYABLE (QFGroupManager)
};
