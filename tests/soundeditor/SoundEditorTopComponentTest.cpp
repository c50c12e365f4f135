/*
 * Drives the sound editor's header the way a user would, by calling button handlers, setting the
 * name field and delivering file drops, then reads the outcome from the group manager, the stored
 * group files and the newest popup. A shared fixture owns a header bound to a layer, and the tests
 * rebind it when a drop should land in layer 1 or when the state is swapped. Names appear in two
 * forms: the field and the popups show "Drums", while the group manager's key is "GDrums". A press
 * or drop that meets a taken name leaves a popup behind, and the save or load goes on only once
 * that popup is answered with yes.
 */
#include "soundeditor/QFSoundEditorTopComponent.h"

#include "core/QFDocumentTypes.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFLibraryDocument.h"
#include "soundeditor/GroupCleanup.h"
#include "support/EditorComponentFixture.h"
#include "support/MessagePump.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
// JUCE reports two flags through references. The one for child components has to be passed but is
// ignored, so the result speaks for the component itself only.
bool takesClicks (const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks (self, children);
    return self;
}

// The editor fixture is a base class, so it is complete before the members below call manager()
// and before the constructor body calls layer(). GoogleTest builds a new object for every test.
class HeaderTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    HeaderTest()
    {
        header.setSize (1000, 90);
        header.setLayer (&layer());
        // The upper key is exclusive: 60, 61 puts the sound on key 60 alone.
        addSound (layer(), writeSample ("a.wav"), 60, 61);
    }

    ~HeaderTest() override
    {
        // This body runs before the members are destroyed, so the header still exists when naming
        // is switched off.
        groups.saveAsActive = false;
        if (groups.isEditGroupNameActive())
            groups.setEditGroupNameActive (false);
    }

    // One fixture object serves every row of the table test, so this clears what the previous row
    // left: its groups, both flags and open questions.
    void resetGroups()
    {
        cleanup.removeNewGroups();
        groups.loadGroupWithName ({}, 0);
        groups.saveAsActive = false;
        if (groups.isEditGroupNameActive())
            groups.setEditGroupNameActive (false);
        // The answer is no so that a pending overwrite is not carried out. The loop ends only
        // because answering takes the popup away.
        while (newestPopup() != nullptr)
            answerNewest (QFPopupController::resultNo);
    }

    /** A group document written outside the library, with one sound on the key (built in layer 3). */
    juce::File writeGroupFile (const juce::String& fileName, int key)
    {
        // Layer 3 serves as a workbench. Its old sounds are replaced by an empty list first, so
        // the document holds exactly one sound. That sound stays in the layer after the return,
        // which the archive test uses.
        auto& source = layer (3);
        source.loadSounds (juce::XmlElement ("Sounds"));
        addSound (source, key, key + 1);
        juce::XmlElement group (QFDocumentTypes::groupTypeId);
        source.saveSounds (group);
        const auto file = outside.getFolder().getChildFile (fileName);
        // GoogleTest's ASSERT macros need a function returning void, so a failed write is recorded
        // here and the file is returned anyway.
        EXPECT_TRUE (QFLibraryDocument::write (group, file));
        return file;
    }

    // An empty layer gives -1, which matches no key used in the tests, so a load that brought
    // nothing fails the comparison instead of reading past the end.
    int rootOfFirstSound (int index)
    {
        return layer (index).sounds.empty() ? -1 : layer (index).sounds[0]->rootNote.load();
    }

    // Declaration order matters: cleanup is initialised from groups, and the header is destroyed
    // before cleanup.
    QFGroupManager& groups = manager().getGroupManager();
    soundeditortest::GroupCleanup cleanup { groups };
    QFSoundEditorTopComponent header { manager() };
    testsupport::ScratchFolder outside;
};

// Each row is one press of save from a known start. In the third row no group exists and "Keys" is
// typed with both flags on: the press asks nothing, adds "GKeys" and drops both flags. In the
// first row "Drums" is already stored, so the press asks and the set of keys stays as it was.
TEST_F (HeaderTest, SaveDecidesByNameFlagsAndExistingGroups)
{
    const struct
    {
        const char* existing; // saved (and loaded into the layer) first; "" for none
        const char* typed;
        bool saveAs, naming;
        // What follows the press.
        bool asks;
        const char* savedKey; // "" when nothing new is saved
        bool namingAfter, saveAsAfter, editableAfter;
        const char* shownAfter;
    } cases[] = {
        { "Drums", "Drums", false, false, true, "", false, false, false, "Drums" },   // a taken name asks
        { "Drums", "Drums", true, true, true, "", true, true, true, "Drums" },        // also in save-as
        { "", "Keys", true, true, false, "GKeys", false, false, false, "Keys" },      // save-as saves
        { "Drums", "", false, true, false, "", false, false, false, "Drums" },        // empty: back to the group
        { "", "Fresh", false, false, false, "GFresh", false, false, false, "Fresh" }, // a new name saves
        { "", "", false, false, false, "", false, false, true, "" },                  // empty: opens for typing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed '") + c.typed + "' over '" + c.existing + "'");
        resetGroups();
        if (juce::String (c.existing).isNotEmpty())
        {
            ASSERT_TRUE (groups.saveGroupWithName (juce::String ("G") + c.existing, 0));
        }
        // Taken after the row's existing group was saved, so only a key added by the press counts
        // as new.
        const auto keysBefore = groups.getGroups();
        groups.saveAsActive = c.saveAs;
        if (c.naming)
            groups.setEditGroupNameActive (true);
        // The text goes in after the flags, so nothing the mode change does to the field can
        // replace it. No listener is notified, which leaves the press as the only trigger.
        header.nameEditor->setText (c.typed, juce::dontSendNotification);

        header.saveButton->onClick();

        const auto* asked = newestPopup();
        EXPECT_EQ (asked != nullptr, c.asks);
        // A missing popup is already reported by the check above; the guard keeps it from being
        // dereferenced.
        if (asked != nullptr)
        {
            EXPECT_EQ (asked->type, QFPopupType::confirmOverwriteGroup);
            EXPECT_EQ (asked->text, c.typed);
        }
        auto expectedKeys = keysBefore;
        if (juce::String (c.savedKey).isNotEmpty())
            expectedKeys.insert (c.savedKey);
        EXPECT_EQ (groups.getGroups(), expectedKeys);
        EXPECT_EQ (groups.isEditGroupNameActive(), c.namingAfter);
        EXPECT_EQ (groups.saveAsActive, c.saveAsAfter);
        EXPECT_EQ (! header.nameEditor->isReadOnly(), c.editableAfter);
        EXPECT_EQ (header.nameEditor->getText(), c.shownAfter);
    }
}

TEST_F (HeaderTest, SaveAsOntoATakenNameAsksAndNoLeavesTheGroupAlone)
{
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums", 0));
    const auto file = groups.getGroupFile ("GDrums");
    const auto stored = file.loadFileAsString();
    // The layer must differ from what was stored, or a successful overwrite could not be told from
    // none at all.
    addSound (layer(), writeSample ("b.wav"), 62, 63);

    // The first press only opens the field for typing; the second, with a name in it, attempts the
    // save.
    header.saveAsButton->onClick();
    EXPECT_TRUE (groups.saveAsActive);
    EXPECT_TRUE (groups.isEditGroupNameActive());
    header.nameEditor->setText ("Drums", juce::dontSendNotification);
    header.saveAsButton->onClick();
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::confirmOverwriteGroup);
    answerNewest (QFPopupController::resultNo);
    EXPECT_EQ (file.loadFileAsString(), stored);

    // The refusal left naming on and the typed name in place, so a single press asks again.
    header.saveAsButton->onClick();
    answerNewest (QFPopupController::resultYes);
    EXPECT_NE (file.loadFileAsString(), stored);
    EXPECT_FALSE (groups.saveAsActive);
    EXPECT_FALSE (groups.isEditGroupNameActive());
}

TEST_F (HeaderTest, OverwriteAnsweredAfterAStateSwapSavesTheLiveLayer)
{
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums", 0));
    header.nameEditor->setText ("Drums", juce::dontSendNotification);
    header.saveButton->onClick();
    ASSERT_NE (newestPopup(), nullptr);

    // Unbinding comes before the swap, so the header keeps no pointer to a layer that is about to
    // be freed.
    header.setLayer (nullptr);
    swapStateAndFreeTheOldOne();
    // Without this the test would prove nothing, since an answer that still used the old layer
    // could succeed.
    ASSERT_TRUE (oldStatesAreGone());
    header.setLayer (&layer());
    // Only the new layer has this sample, so its name in the saved file shows which layer was
    // written.
    addSound (layer(), writeSample ("c.wav"), 70, 71);
    header.nameEditor->setText ("Drums", juce::dontSendNotification);

    answerNewest (QFPopupController::resultYes);
    EXPECT_EQ (groups.getGroupName (0), "GDrums");
    EXPECT_TRUE (groups.getGroupFile ("GDrums").loadFileAsString().contains ("c.wav"));

    // Unbound when the answer comes: nothing is saved.
    header.saveButton->onClick();
    // The question was asked while a layer was bound; only the answer arrives without one.
    header.setLayer (nullptr);
    const auto stored = groups.getGroupFile ("GDrums").loadFileAsString();
    answerNewest (QFPopupController::resultYes);
    EXPECT_EQ (groups.getGroupFile ("GDrums").loadFileAsString(), stored);
}

TEST_F (HeaderTest, DroppedGroupFilesAreNamedByTheirFilteredName)
{
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums", 0));
    const auto folder = samples.getFolder().getFullPathName();
    // Both group extensions are accepted, compared case-sensitively, and an empty list is refused.
    EXPECT_TRUE (header.isInterestedInFileDrag ({ folder + "/Drums.pmgrp" }));
    EXPECT_TRUE (header.isInterestedInFileDrag ({ folder + "/Drums.pmgroup" }));
    EXPECT_FALSE (header.isInterestedInFileDrag ({ folder + "/Drums.PMGRP" }));
    EXPECT_FALSE (header.isInterestedInFileDrag ({}));

    header.setLayer (&layer (1));
    // The colon is filtered out, so "Dr:ums" becomes "Drums" and meets the stored "GDrums". Key 45
    // differs from the stored group's key 60, so the root note shows which content was loaded.
    const auto dropped = writeGroupFile ("Dr:ums.pmgrp", 45);
    header.fileDragEnter ({ dropped.getFullPathName() }, 0, 0);
    EXPECT_TRUE (header.isDropHighlighted());
    header.filesDropped ({ dropped.getFullPathName() }, 0, 0);
    EXPECT_FALSE (header.isDropHighlighted());
    ASSERT_NE (newestPopup(), nullptr) << "the filtered name is a library group's";
    EXPECT_EQ (newestPopup()->text, "Drums");
    answerNewest (QFPopupController::resultYes);
    EXPECT_EQ (groups.getGroupName (1), "GDrums");
    EXPECT_EQ (rootOfFirstSound (1), 45);
}

TEST_F (HeaderTest, ADroppedGroupDocumentLoadsItsOwnContentAskingBeforeItReplacesALibraryGroup)
{
    header.setLayer (&layer (1));
    // The keys tell the contents apart: 60 in this library group, 40 in the dropped Bass and 30 in
    // the dropped Lead.
    ASSERT_TRUE (groups.saveGroupWithName ("GLead", 0));
    const auto libraryFile = groups.getGroupFile ("GLead");
    const auto stored = libraryFile.loadFileAsString();

    // A new name: the document is stored as a library group and loaded, without a question.
    const auto bass = writeGroupFile ("Bass.pmgrp", 40);
    header.filesDropped ({ bass.getFullPathName() }, 0, 0);
    EXPECT_EQ (newestPopup(), nullptr);
    EXPECT_EQ (groups.getGroupName (1), "GBass");
    EXPECT_EQ (rootOfFirstSound (1), 40);
    EXPECT_TRUE (groups.getGroupFile ("GBass").existsAsFile());
    EXPECT_EQ (header.nameEditor->getText(), "Bass");

    // A taken name asks: no leaves the library and the layer, yes loads the dropped content.
    const auto lead = writeGroupFile ("Lead.pmgrp", 30);
    // No has to come first: it expects the layer to still hold "GBass" with root 40, which yes
    // then replaces.
    for (int answer : { QFPopupController::resultNo, QFPopupController::resultYes })
    {
        SCOPED_TRACE (answer == QFPopupController::resultYes ? "yes" : "no");
        header.filesDropped ({ lead.getFullPathName() }, 0, 0);
        ASSERT_NE (newestPopup(), nullptr);
        EXPECT_EQ (newestPopup()->type, QFPopupType::confirmOverwriteGroup);
        EXPECT_EQ (newestPopup()->text, "Lead");
        answerNewest (answer);
        const bool yes = answer == QFPopupController::resultYes;
        EXPECT_EQ (rootOfFirstSound (1), yes ? 30 : 40);
        EXPECT_EQ (groups.getGroupName (1), yes ? "GLead" : "GBass");
        EXPECT_EQ (libraryFile.loadFileAsString() == stored, ! yes);
    }

    // The library's own file of a group simply loads.
    header.filesDropped ({ groups.getGroupFile ("GBass").getFullPathName() }, 0, 0);
    // The name is taken here too, but by the very file that was dropped, so there is nothing to
    // overwrite. The root goes from 30 back to 40.
    EXPECT_EQ (newestPopup(), nullptr);
    EXPECT_EQ (rootOfFirstSound (1), 40);

    // A file that is no group: a message, and nothing changes.
    const auto fake = outside.getFolder().getChildFile ("Lead.pmgrp");
    // Well-formed XML with a different root tag, written over the Lead document dropped earlier.
    // Although "Lead" is taken, the failure message is what appears.
    ASSERT_TRUE (fake.replaceWithText ("<Quillfen.Plinkmoor_Preset/>"));
    // Read again because the yes above changed the file since stored was taken.
    const auto leadStored = libraryFile.loadFileAsString();
    header.filesDropped ({ fake.getFullPathName() }, 0, 0);
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::failedToImportGroup);
    EXPECT_EQ (libraryFile.loadFileAsString(), leadStored);
    EXPECT_EQ (rootOfFirstSound (1), 40);
}

TEST_F (HeaderTest, ADroppedArchiveGoesThroughTheArchiveImport)
{
    const auto pool = qfl::ThreadPool::getSharedInstance();
    // Waits by pumping messages rather than blocking, so work the jobs post to the message thread
    // can still run.
    const auto finishJobs = [&pool]
    { return testsupport::pumpMessagesUntil ([&pool] { return pool->getNumJobs() == 0; }, 30000); };
    writeGroupFile ("unused.pmgrp", 33); // puts the one sound on key 33 into layer 3
    ASSERT_TRUE (groups.saveGroupWithName ("GArch", 3));
    const auto archive = outside.getFolder().getChildFile ("Arch.pmgroup");
    groups.exportGroup (archive, {}, 3);
    ASSERT_TRUE (finishJobs());
    ASSERT_TRUE (archive.existsAsFile());
    // Layer 3 lets go of the group before it is removed, and the removal frees the name, so the
    // first drop below has nothing to ask.
    groups.loadGroupWithName ({}, 3);
    groups.removeGroup ("GArch");

    header.setLayer (&layer (1));
    header.filesDropped ({ archive.getFullPathName() }, 0, 0);
    ASSERT_TRUE (finishJobs());
    // An empty pool does not yet mean the layer has its sounds, so the load is awaited separately.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return rootOfFirstSound (1) == 33; }));
    EXPECT_EQ (groups.getGroupName (1), "GArch");
    EXPECT_EQ (newestPopup(), nullptr);

    // The name is taken now: the user is asked first.
    header.filesDropped ({ archive.getFullPathName() }, 0, 0);
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::confirmOverwriteGroup);
    answerNewest (QFPopupController::resultNo);
    ASSERT_TRUE (finishJobs());
}

TEST_F (HeaderTest, CancelTakesClicksOnlyWhileNaming)
{
    EXPECT_FALSE (takesClicks (*header.cancelButton));
    // JUCE keeps alpha in eight bits, so 0.5 reads back as 128/255, about 0.502; hence the
    // tolerance.
    EXPECT_NEAR (header.cancelButton->getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (header.nameEditor->isReadOnly());

    groups.setEditGroupNameActive (true);
    EXPECT_TRUE (takesClicks (*header.cancelButton));
    EXPECT_FALSE (header.nameEditor->isReadOnly());
    EXPECT_TRUE (header.diceButton->isVisible());
    EXPECT_FALSE (header.editButton->isVisible());

    // The proposed name is not fixed, so only its properties are checked: it is not empty and has
    // no dot or character that is unsuitable in a file name.
    header.diceButton->onClick();
    const auto proposed = header.nameEditor->getText();
    EXPECT_TRUE (proposed.isNotEmpty());
    EXPECT_FALSE (proposed.containsAnyOf ("/\\:.*?\"<>|"));

    header.cancelButton->onClick();
    EXPECT_FALSE (groups.isEditGroupNameActive());
    EXPECT_TRUE (header.nameEditor->isReadOnly());
}
} // namespace
