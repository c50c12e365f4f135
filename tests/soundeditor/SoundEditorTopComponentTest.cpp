#include "soundeditor/QFSoundEditorTopComponent.h"

#include "soundeditor/GroupCleanup.h"
#include "support/EditorComponentFixture.h"

#include <gtest/gtest.h>

namespace
{
bool takesClicks (const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks (self, children);
    return self;
}

class HeaderTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    HeaderTest()
    {
        header.setSize (1000, 90);
        header.setLayer (&layer());
        addSound (layer(), writeSample ("a.wav"), 60, 61);
    }

    ~HeaderTest() override
    {
        groups.saveAsActive = false;
        if (groups.isEditGroupNameActive())
            groups.setEditGroupNameActive (false);
    }

    void resetGroups()
    {
        cleanup.removeNewGroups();
        groups.loadGroupWithName ({}, 0);
        groups.saveAsActive = false;
        if (groups.isEditGroupNameActive())
            groups.setEditGroupNameActive (false);
        while (newestPopup() != nullptr)
            answerNewest (QFPopupController::resultNo);
    }

    QFGroupManager& groups = manager().getGroupManager();
    soundeditortest::GroupCleanup cleanup { groups };
    QFSoundEditorTopComponent header { manager() };
};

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
        const auto keysBefore = groups.getGroups();
        groups.saveAsActive = c.saveAs;
        if (c.naming)
            groups.setEditGroupNameActive (true);
        header.nameEditor->setText (c.typed, juce::dontSendNotification);

        header.saveButton->onClick();

        const auto* asked = newestPopup();
        EXPECT_EQ (asked != nullptr, c.asks);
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
    addSound (layer(), writeSample ("b.wav"), 62, 63);

    header.saveAsButton->onClick();
    EXPECT_TRUE (groups.saveAsActive);
    EXPECT_TRUE (groups.isEditGroupNameActive());
    header.nameEditor->setText ("Drums", juce::dontSendNotification);
    header.saveAsButton->onClick();
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::confirmOverwriteGroup);
    answerNewest (QFPopupController::resultNo);
    EXPECT_EQ (file.loadFileAsString(), stored);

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

    header.setLayer (nullptr);
    swapStateAndFreeTheOldOne();
    ASSERT_TRUE (oldStatesAreGone());
    header.setLayer (&layer());
    addSound (layer(), writeSample ("c.wav"), 70, 71);
    header.nameEditor->setText ("Drums", juce::dontSendNotification);

    answerNewest (QFPopupController::resultYes);
    EXPECT_EQ (groups.getGroupName (0), "GDrums");
    EXPECT_TRUE (groups.getGroupFile ("GDrums").loadFileAsString().contains ("c.wav"));

    // Unbound when the answer comes: nothing is saved.
    header.saveButton->onClick();
    header.setLayer (nullptr);
    const auto stored = groups.getGroupFile ("GDrums").loadFileAsString();
    answerNewest (QFPopupController::resultYes);
    EXPECT_EQ (groups.getGroupFile ("GDrums").loadFileAsString(), stored);
}

TEST_F (HeaderTest, DroppedGroupFilesLoadTheGroupOfTheirFilteredName)
{
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums", 0));
    const auto folder = samples.getFolder().getFullPathName();
    EXPECT_TRUE (header.isInterestedInFileDrag ({ folder + "/Drums.pmgrp" }));
    EXPECT_FALSE (header.isInterestedInFileDrag ({ folder + "/Drums.PMGRP" }));
    EXPECT_FALSE (header.isInterestedInFileDrag ({}));

    header.setLayer (&layer (1));
    header.fileDragEnter ({ folder + "/Dr:ums.pmgrp" }, 0, 0);
    EXPECT_TRUE (header.isDropHighlighted());
    header.filesDropped ({ folder + "/Dr:ums.pmgrp" }, 0, 0);
    EXPECT_FALSE (header.isDropHighlighted());
    EXPECT_EQ (groups.getGroupName (1), "GDrums");
    EXPECT_EQ (layer (1).sounds.size(), 1u);
}

TEST_F (HeaderTest, CancelTakesClicksOnlyWhileNaming)
{
    EXPECT_FALSE (takesClicks (*header.cancelButton));
    EXPECT_NEAR (header.cancelButton->getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (header.nameEditor->isReadOnly());

    groups.setEditGroupNameActive (true);
    EXPECT_TRUE (takesClicks (*header.cancelButton));
    EXPECT_FALSE (header.nameEditor->isReadOnly());
    EXPECT_TRUE (header.diceButton->isVisible());
    EXPECT_FALSE (header.editButton->isVisible());

    header.diceButton->onClick();
    const auto proposed = header.nameEditor->getText();
    EXPECT_TRUE (proposed.isNotEmpty());
    EXPECT_FALSE (proposed.containsAnyOf ("/\\:.*?\"<>|"));

    header.cancelButton->onClick();
    EXPECT_FALSE (groups.isEditGroupNameActive());
    EXPECT_TRUE (header.nameEditor->isReadOnly());
}
} // namespace
