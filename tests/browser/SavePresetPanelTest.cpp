// The save dialog and the search box of the library page.

#include "browser/BrowserFixture.h"

#include "browser/QFSavePresetPanel.h"
#include "browser/QFSearchBox.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
class SavePresetPanelTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        generateLibrary();
        list = makeList();
        panel = std::make_unique<QFSavePresetPanel> (manager(), list.get(), nullptr);
        panel->setSize (510, 245);
        panel->onClose = [this] { ++closes; };
        // Clears what the setup may have put up, so that the tests see just the popups they cause.
        takePopupTypes();
    }

    void TearDown() override
    {
        // The panel was given a plain pointer to the list, so it has to go first.
        panel.reset();
        list.reset();
    }

    void type (const juce::String& text)
    {
        // insertTextAtCaret() sends the text through the editor's input filter as typing does,
        // while setText() would bypass it. The field is emptied first because inserting adds to
        // what is there.
        panel->nameEditor.setText ({});
        panel->nameEditor.insertTextAtCaret (text);
    }

    std::unique_ptr<QFPresetList> list;
    std::unique_ptr<QFSavePresetPanel> panel;
    int closes = 0;
};

TEST_F (SavePresetPanelTest, ANameThatIsTakenAsksBeforeOverwriting)
{
    struct Case
    {
        const char* name;
        const char* typed;
        bool asks;
        const char* savedKey;
    };
    // A name counts as taken when it equals the whole name of a user preset or the whole part
    // after a pack key's slash. "Glass 2" therefore asks and then overwrites "IFelt Piano/Glass
    // 2", while "lass 2" merely ends the same way and becomes a new user preset.
    const Case cases[] {
        { "a user preset", "My Sketch 2", true, "UMy Sketch 2" },
        { "a pack preset's name", "Glass 2", true, "IFelt Piano/Glass 2" },
        { "a mere end of a pack preset's name", "lass 2", false, "Ulass 2" },
        { "a mere end of a user preset's name", "Sketch 2", false, "USketch 2" },
        { "a new name", "Evening Bells", false, "UEvening Bells" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The count runs on through all cases, so each one compares with its own start.
        const auto before = closes;
        type (c.typed);
        panel->saveClicked();
        if (c.asks)
        {
            ASSERT_EQ (openPopupCount(), 1);
            const auto& question = manager().getPopupController().getMessages().back();
            EXPECT_EQ (question.type, QFPopupType::confirmOverwritePreset);
            EXPECT_EQ (question.text, c.typed);
            EXPECT_EQ (library().getLoadedPreset(), juce::String()) << "nothing saved before the answer";
            answerNewestPopup (QFPopupController::resultYes);
        }
        EXPECT_EQ (openPopupCount(), 0);
        EXPECT_EQ (library().getLoadedPreset(), c.savedKey);
        EXPECT_EQ (closes, before + 1);
        // Without this the next case would still see this preset as loaded, and its check that
        // nothing is saved before the answer would fail.
        library().setLoadedPreset ({});
    }
    // Overwriting the pack preset must not leave a user preset of the same name beside it in the
    // pack.
    EXPECT_EQ (library().packs[1].presets.count ("UGlass 2"), 0u);
}

TEST_F (SavePresetPanelTest, NoKeepsTheDialogAndItsName)
{
    type ("My Sketch 1");
    panel->saveClicked();
    answerNewestPopup (QFPopupController::resultNo);
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (library().getLoadedPreset(), juce::String());
    EXPECT_EQ (panel->nameEditor.getText(), "My Sketch 1");
}

TEST_F (SavePresetPanelTest, SavesTheTrimmedNameWithItsTagsIntoTheSelectedPack)
{
    library().setSelectedPackIndex (2);
    panel->tags = { 130, 4, 0 };
    // The tags were set directly, so the buttons have to be told. A tag of 0 is an unused slot and
    // reads "-".
    panel->updateTagButtons();
    EXPECT_EQ (panel->tagButtons[2].getButtonText(), "-");
    EXPECT_EQ (panel->tagButtons[0].getButtonText(), "Drums & Perc");

    type ("   ");
    panel->saveClicked();
    EXPECT_EQ (closes, 0) << "an empty name does nothing";

    type ("  Night Rain  ");
    panel->saveClicked();
    // The blanks around the typed name are gone from the key, while the one between the words
    // stays.
    EXPECT_EQ (library().getLoadedPreset(), "UNight Rain");
    EXPECT_EQ (library().getLoadedPresetTags(), (QFLibraryManager::Tags { 130, 4, 0 }));
    EXPECT_EQ (library().packs[2].presets.count ("UNight Rain"), 1u);
    EXPECT_TRUE (list->getKeys().contains ("UNight Rain")) << "the list was rebuilt";
}

TEST_F (SavePresetPanelTest, TheNameFieldDropsWhatANameMayNotHold)
{
    // Slash, colon and full stop are dropped. Blanks, brackets, hyphens, underscores and letters
    // outside ASCII stay.
    type (juce::CharPointer_UTF8 ("a/b:c.d (é-Ж_1)"));
    EXPECT_EQ (panel->nameEditor.getText(), juce::String (juce::CharPointer_UTF8 ("abcd (é-Ж_1)")));
}

TEST_F (SavePresetPanelTest, AFailedSaveSaysSoAndStaysOpen)
{
    // A folder where the preset file would go cannot be replaced by the file.
    ASSERT_TRUE (library().getPresetFile ("UBlocked").getChildFile ("inside").create());
    // create() also makes the missing parent folders, so the preset's own path is now a folder
    // with a file in it. The single popup expected below also shows that this does not count as a
    // taken name.
    type ("Blocked");
    panel->saveClicked();
    EXPECT_EQ (takePopupTypes(), (std::vector<QFPopupType> { QFPopupType::failedToSavePreset }));
    EXPECT_EQ (closes, 0);
}

TEST_F (SavePresetPanelTest, TheCloseButtonRunsWhatItsOwnerInstalled)
{
    int closed = 0;
    // No callback is installed yet, and calling an empty std::function throws, so the panel has to
    // test it before this click can pass.
    panel->closeButton.triggerClick();
    testsupport::deliverPendingMessages();
    panel->onCloseButtonClicked = [&closed] { ++closed; };
    panel->closeButton.triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (closed, 1);
}

TEST_F (SavePresetPanelTest, TheSearchBoxIsTheSearchFilter)
{
    // Set before the box exists, so the box must read the filter when it is made and not just
    // follow later changes.
    library().setPresetFilterWildcard ("glass");
    QFSearchBox box (manager());
    box.setSize (200, 54);
    EXPECT_EQ (box.editor.getText(), "glass");
    EXPECT_TRUE (box.clearButton.isVisible());

    box.clearButton.triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getPresetFilterWildcard(), juce::String());
    EXPECT_FALSE (box.clearButton.isVisible());

    box.editor.insertTextAtCaret ("V");
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getPresetFilterWildcard(), "V");
    EXPECT_TRUE (box.clearButton.isVisible());
    // The text lands after the "V" already there and loses its slash and full stop, which makes
    // "Vel" and not "Ve/l.".
    box.editor.insertTextAtCaret ("e/l.");
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getPresetFilterWildcard(), "Vel");
    // A square as high as the box, at its right end: 200 - 54 = 146.
    EXPECT_EQ (box.clearButton.getBounds(), juce::Rectangle<int> (146, 0, 54, 54));
}
} // namespace
} // namespace browsertest
