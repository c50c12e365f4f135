/*
 * Checks the group manager through its public calls against real files in its Groups folder. A
 * typical test puts sounds into a layer or writes group files, calls the manager, then compares
 * the files on disk, the layer's key and sounds, the popups raised and the events a GroupRecorder
 * collected. Keys start with G and the rest is the file name without its extension, so GDrums is
 * Drums.pmgrp. Taking events or popups empties them, so each check covers only what happened since
 * the previous take.
 */
#include "core/QFDocumentTypes.h"
#include "library/GroupFixture.h"
#include "model/QFLayer.h"
#include "processor/QFUndoHistory.h"
#include "session/QFEditorState.h"
#include "support/MessagePump.h"

#include <thread>

using namespace grouptest;

namespace
{
std::vector<juce::String> keysOf (const QFKeySet& keys)
{
    return { keys.begin(), keys.end() };
}

// Names everything directly inside the folder, subfolders and files of any extension included, so
// an exact comparison also catches a stray temporary file or folder.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (true);
    return names;
}
} // namespace

// Of the seven names put in the folder three keys remain: the wrong extension drops notes.txt and
// Pads.pmgrp.bak, a directory is no group, and the two spellings of Bass count as one.
TEST_F (GroupFixture, RefreshListsGroupFilesAsKeysInNaturalOrderWithoutCase)
{
    const auto& folder = groups().getGroupsFolder();
    folder.createDirectory();
    for (const auto* name :
         { "Pad 10.pmgrp", "Pad 2.pmgrp", "Bass.pmgrp", "bass.pmgrp", "notes.txt", "Pads.pmgrp.bak" })
        folder.getChildFile (name).replaceWithText ("not read");
    folder.getChildFile ("Folder.pmgrp").createDirectory();

    groups().refreshGroupList();

    const auto keys = keysOf (groups().getGroups());
    ASSERT_EQ (keys.size(), 3u);
    // Either spelling of Bass may be the one kept, so this key is compared with isSameKey. The
    // next two show the natural order: 2 comes before 10, where a plain text comparison would put
    // 10 first.
    EXPECT_TRUE (isSameKey (keys[0], "GBass"));
    EXPECT_EQ (keys[1], "GPad 2");
    EXPECT_EQ (keys[2], "GPad 10");
    EXPECT_TRUE (groups().containsGroup ("GBASS"));
    EXPECT_FALSE (groups().containsGroup ("GFolder"));
}

TEST_F (GroupFixture, SavedGroupLoadsIntoAnotherLayerUnderAnySpellingOfItsKey)
{
    addSounds (0, { writeSample ("Kit/kick.wav"), writeSample ("Kit/snare.wav") });
    GroupRecorder recorder (groups());

    ASSERT_TRUE (groups().saveGroupWithName ("GDrums", 0));
    // The layer's key is announced before the create flag, and a plain save sends no list event,
    // unlike a duplicate or a removal.
    EXPECT_EQ (recorder.take(), (Events { "group GDrums", "create 0" }));
    EXPECT_EQ (groups().getGroupName (0), "GDrums");
    EXPECT_TRUE (groups().containsGroup ("GDrums"));

    const auto file = groups().getGroupFile ("GDrums");
    EXPECT_EQ (file.getFileName(), "Drums.pmgrp");
    // Checked as raw text because the parser would accept other line endings and would not show
    // the blank line after the declaration.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));
    const auto document = juce::parseXML (file);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), QFDocumentTypes::groupTypeId);
    EXPECT_EQ (document->getStringAttribute ("gv"), "1");
    EXPECT_EQ (document->getStringAttribute ("pv"), "1.3.5");
    EXPECT_EQ (document->getNumChildElements(), 2);
    EXPECT_EQ (document->getChildElement (0)->getStringAttribute ("f0"), "Kit/kick.wav");

    // Another spelling of the key names the same file.
    liveLayer (1).touched = true;
    ASSERT_TRUE (groups().loadGroupWithName ("gdrums", 1));
    EXPECT_EQ (samplesOf (1), samplesOf (0));
    EXPECT_EQ (groups().getGroupName (1), "GDrums");
    EXPECT_FALSE (liveLayer (1).touched);
    // The event repeats the key as the caller spelled it, while getGroupName gives the spelling
    // the group was saved under.
    EXPECT_EQ (recorder.take(), (Events { "group gdrums" }));
    EXPECT_EQ (filesIn (groups().getGroupsFolder()), (juce::StringArray { "Drums.pmgrp" }));
}

// Each case writes a group, damages or deletes its file and then loads it. The failure must cost
// the layer its key but not its sounds, drop the group from the list and raise one popup.
TEST_F (GroupFixture, GroupThatCannotBeReadKeepsTheSoundsClearsTheKeyAndSaysSo)
{
    struct Case
    {
        const char* name;
        const char* text; // null: no file
    };
    // The last document has the expected root tag and would expand to just 16 characters, four
    // times aaaa, so neither the tag nor the size accounts for its refusal.
    const Case cases[] = {
        { "missing file", nullptr },
        { "another document type", "<Quillfen.Plinkmoor_Preset v=\"1\"/>" },
        { "not XML", "\x01\x02 not a document" },
        { "entity bomb", "<!DOCTYPE g [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                         "<Quillfen.Plinkmoor_Group>&b;</Quillfen.Plinkmoor_Group>" },
    };

    addSounds (0, { writeSample ("keep.wav") });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeGroup ("GBroken", {});
        if (c.text == nullptr)
            groups().getGroupFile ("GBroken").deleteFile();
        else
            groups().getGroupFile ("GBroken").replaceWithText (c.text);
        // The layer holds the key beforehand, so the empty name after the load shows that the
        // failure cleared it.
        groups().setGroupName (0, "GBroken");
        takePopups();
        GroupRecorder recorder (groups());

        EXPECT_FALSE (groups().loadGroupWithName ("GBroken", 0));

        const auto popups = takePopups();
        ASSERT_EQ (popups.size(), 1u);
        EXPECT_EQ (popups[0].type, QFPopupType::failedToLoadGroup);
        EXPECT_EQ (popups[0].text, "Broken");
        EXPECT_EQ (groups().getGroupName (0), "");
        EXPECT_FALSE (groups().containsGroup ("GBroken"));
        EXPECT_EQ (liveLayer (0).sounds.size(), 1u);
        EXPECT_EQ (recorder.take(), (Events { "group GBroken" }));
    }

    // The empty key only clears the layer's key.
    groups().setGroupName (0, "GOther");
    EXPECT_FALSE (groups().loadGroupWithName ({}, 0));
    EXPECT_EQ (groups().getGroupName (0), "");
    EXPECT_TRUE (takePopups().empty());
    EXPECT_EQ (liveLayer (0).sounds.size(), 1u);
}

TEST_F (GroupFixture, AdjacentGroupsWrapRoundInKeyOrder)
{
    groups().loadAdjacentGroup (0, 1);
    EXPECT_EQ (groups().getGroupName (0), "");

    writeGroup ("GC", { writeSample ("c.wav") });
    writeGroup ("GA", { writeSample ("a.wav") });
    writeGroup ("GB", { writeSample ("b.wav") });

    // Starting without a key, 1 gives the first group, GA. From GC a step of 1 wraps to GA, and
    // from there -1 wraps back to GC. The last step of 0 moves as well: from GB it gives GA.
    const std::pair<juce::int8, const char*> steps[] = { { 1, "GA" },  { 1, "GB" },  { 1, "GC" }, { 1, "GA" },
                                                         { -1, "GC" }, { -1, "GB" }, { 0, "GA" } };
    for (const auto& [step, expected] : steps)
    {
        groups().loadAdjacentGroup (0, step);
        EXPECT_EQ (groups().getGroupName (0), expected);
        EXPECT_EQ (liveLayer (0).sounds.size(), 1u);
    }

    // Without a current key a step back starts at the end, so -1 gives the last group.
    groups().setGroupName (0, {});
    groups().loadAdjacentGroup (0, -1);
    EXPECT_EQ (groups().getGroupName (0), "GC");
}

TEST_F (GroupFixture, DuplicatesAddCopyToTheNameEachTime)
{
    groups().duplicateCurrentGroup (0);
    EXPECT_TRUE (filesIn (groups().getGroupsFolder()).isEmpty());

    addSounds (0, { writeSample ("pad.wav") });
    ASSERT_TRUE (groups().saveGroupWithName ("GPads", 0));
    addSounds (0, { writeSample ("edit.wav") }); // an edit since the save goes into the copy
    GroupRecorder recorder (groups());

    groups().duplicateCurrentGroup (0);
    EXPECT_EQ (groups().getGroupName (0), "GPads Copy");
    EXPECT_EQ (recorder.take(), (Events { "group GPads Copy", "create 0", "list" }));
    // The suffix is added to the layer's present key, which is now the first copy, so it repeats
    // instead of being numbered.
    groups().duplicateCurrentGroup (0);
    EXPECT_EQ (groups().getGroupName (0), "GPads Copy Copy");

    EXPECT_EQ (filesIn (groups().getGroupsFolder()),
               (juce::StringArray { "Pads Copy Copy.pmgrp", "Pads Copy.pmgrp", "Pads.pmgrp" }));
    // The copy holds both sounds and the original still one: duplicating does not save the edit
    // back into the group it came from.
    EXPECT_EQ (juce::parseXML (groups().getGroupFile ("GPads Copy"))->getNumChildElements(), 2);
    EXPECT_EQ (juce::parseXML (groups().getGroupFile ("GPads"))->getNumChildElements(), 1);
}

TEST_F (GroupFixture, RemovingAGroupUsedByTwoLayersLeavesThemTheirSounds)
{
    addSounds (0, { writeSample ("pad.wav") });
    ASSERT_TRUE (groups().saveGroupWithName ("GPads", 0));
    ASSERT_TRUE (groups().loadGroupWithName ("GPads", 2));
    GroupRecorder recorder (groups());

    groups().removeGroup ("GPads");

    EXPECT_FALSE (groups().getGroupFile ("GPads").exists());
    EXPECT_FALSE (groups().containsGroup ("GPads"));
    EXPECT_EQ (groups().getCurrentGroupIds(), (std::array<juce::String, 4> {}));
    // One key event covers both layers, though each of them lost its key.
    EXPECT_EQ (recorder.take(), (Events { "group ", "list" }));
    EXPECT_EQ (liveLayer (0).sounds.size(), 1u);
    EXPECT_EQ (liveLayer (2).sounds.size(), 1u);
}

TEST_F (GroupFixture, SaveAsWithoutANameAsksAgainAndWithANameSaves)
{
    addSounds (0, { writeSample ("lead.wav") });
    groups().saveAsActive = true;
    groups().setEditGroupNameActive (true);
    GroupRecorder recorder (groups());

    groups().confirmSaveGroupAs ({}, 0);
    const auto popups = takePopups();
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].type, QFPopupType::groupWithoutName);
    EXPECT_TRUE (groups().saveAsActive);
    EXPECT_TRUE (recorder.take().empty());

    // The name field is announced again once the popup is answered, not when it appears, which is
    // why the recorder was empty until now.
    manager().getPopupController().answer (popups[0].id, QFPopupController::resultOk);
    EXPECT_EQ (recorder.take(), (Events { "edit 1" }));

    // The text typed has no prefix; the manager forms the key GLead from it. Success ends both
    // save-as mode and name editing, and the edit event comes last.
    groups().confirmSaveGroupAs ("Lead", 0);
    EXPECT_TRUE (groups().getGroupFile ("GLead").existsAsFile());
    EXPECT_FALSE (groups().saveAsActive);
    EXPECT_FALSE (groups().isEditGroupNameActive());
    EXPECT_EQ (recorder.take(), (Events { "group GLead", "create 0", "edit 0" }));
}

TEST_F (GroupFixture, CreatingAGroupEmptiesTheLayerAsAnUndoStep)
{
    addSounds (1, { writeSample ("one.wav"), writeSample ("two.wav") });
    groups().setGroupName (1, "GOld");
    GroupRecorder recorder (groups());

    groups().setCreateGroupActive (true, 1, true);

    auto& editor = manager().getEditorState();
    EXPECT_EQ (editor.getSelectedLayer(), 1);
    EXPECT_EQ (editor.getCurrentPanel(), QFEditorPanel::soundEditor);
    EXPECT_TRUE (liveLayer (1).sounds.empty());
    EXPECT_EQ (groups().getGroupName (1), "");
    EXPECT_TRUE (groups().isCreateGroupActive());
    // The cleared key comes first and the create flag last, so a listener for the flag hears of it
    // after the key is gone.
    EXPECT_EQ (recorder.take(), (Events { "group ", "editor list 0", "create 1" }));

    // Leaving keeps the emptied layer; an undo brings its sounds back.
    groups().setCreateGroupActive (false, 1, true);
    EXPECT_TRUE (liveLayer (1).sounds.empty());
    EXPECT_EQ (recorder.take(), (Events { "editor list 0", "create 0" }));
    // A single undo restores both sounds, so emptying the layer counts as one step in the history.
    manager().getUndoHistory().undo();
    EXPECT_EQ (liveLayer (1).sounds.size(), 2u);

    // The page stays open when the sound editor shows already.
    groups().setCreateGroupActive (true, 1, false);
    EXPECT_EQ (editor.getCurrentPanel(), QFEditorPanel::soundEditor);
}

TEST_F (GroupFixture, ImportedGroupReplacesAnExistingOneOnlyOnceItIsWritten)
{
    addSounds (0, { writeSample ("old.wav") });
    ASSERT_TRUE (groups().saveGroupWithName ("GPads", 0));
    GroupRecorder recorder (groups());

    juce::XmlElement imported (QFDocumentTypes::groupTypeId);
    // The key travels in the name attribute and decides the file. It is taken off the element on
    // saving, so the written document does not repeat it.
    imported.setAttribute ("name", "GPads");
    imported.createNewChildElement ("S")->setAttribute ("f0", "new.wav");
    imported.createNewChildElement ("S")->setAttribute ("f0", "newer.wav");
    ASSERT_TRUE (groups().saveImportedGroup (&imported));

    EXPECT_FALSE (imported.hasAttribute ("name"));
    const auto written = juce::parseXML (groups().getGroupFile ("GPads"));
    ASSERT_NE (written, nullptr);
    EXPECT_FALSE (written->hasAttribute ("name"));
    EXPECT_EQ (written->getNumChildElements(), 2);
    // Layer 0 was saved from the old contents, so it may not go on carrying the key of the new
    // file.
    EXPECT_EQ (groups().getGroupName (0), "");
    EXPECT_EQ (recorder.take(), (Events { "group ", "list" }));

    // Keys that name no file of the Groups folder are refused, and nothing is written.
    for (const auto* key : { "G../escaped", "G", "Xforeign", "G.", "G..", "Gsub/dir" })
    {
        SCOPED_TRACE (key);
        // The successful import removed the attribute, so it has to be set again. Joined to the
        // folder as it is, G../escaped would give escaped.pmgrp beside the Groups folder, the file
        // looked for at the end.
        imported.setAttribute ("name", key);
        EXPECT_FALSE (groups().saveImportedGroup (&imported));
    }
    EXPECT_FALSE (groups().saveImportedGroup (nullptr));
    EXPECT_EQ (filesIn (groups().getGroupsFolder()), (juce::StringArray { "Pads.pmgrp" }));
    EXPECT_FALSE (groups().getGroupsFolder().getSiblingFile ("escaped.pmgrp").exists());
}

TEST_F (GroupFixture, NotificationsQueuedFromAnotherThreadReadTheFlagWhenDelivered)
{
    GroupRecorder recorder (groups());
    std::thread worker (
        [this]
        {
            groups().setEditGroupNameActive (true);
            groups().setEditGroupNameActive (false);
        });
    worker.join();
    EXPECT_TRUE (recorder.events.empty());

    testsupport::pumpMessagesUntil ([&recorder] { return recorder.events.size() == 2; });
    // Both calls send their own event and each reads 0, because the flag was already off again
    // when the first was delivered. A 1 here would mean the value was captured at the time of the
    // call.
    EXPECT_EQ (recorder.take(), (Events { "edit 0", "edit 0" }));
}

TEST_F (GroupFixture, GroupDocumentsAreWrittenWholeOrNotAtAll)
{
    juce::XmlElement document (QFDocumentTypes::groupTypeId);
    document.setAttribute ("gv", 1);
    const auto file = groups().getGroupsFolder().getChildFile ("Whole.pmgrp");

    ASSERT_TRUE (QFGroupManager::writeXmlFile (file, document));
    EXPECT_EQ (file.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Quillfen.Plinkmoor_Group gv=\"1\"/>\r\n");
    EXPECT_EQ (filesIn (groups().getGroupsFolder()), (juce::StringArray { "Whole.pmgrp" }));

    // A folder in the way: nothing is written and the folder stays as it was.
    const auto blocked = groups().getGroupsFolder().getChildFile ("Blocked.pmgrp");
    // Creating the inner file also makes its parent, so Blocked.pmgrp becomes a folder that is not
    // empty.
    blocked.getChildFile ("inside.txt").create();
    EXPECT_FALSE (QFGroupManager::writeXmlFile (blocked, document));
    EXPECT_TRUE (blocked.getChildFile ("inside.txt").existsAsFile());
    EXPECT_FALSE (QFGroupManager::writeXmlFile ({}, document));
}
