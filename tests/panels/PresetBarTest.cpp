/*
 * Checks a preset bar against the library and the editor state that it shares with the browser
 * page. Library changes such as saving a preset or marking a favourite must show on the bar, and
 * the bar's toggles must write back to the library or show and hide the browser and its save
 * dialog. Toggles are set with synchronous notification, so their effects can be read on the next
 * line; only the dialog's close button needs messages to be pumped.
 */
#include "panels/QFPresetController.h"

#include "browser/QFLibraryPanel.h"
#include "browser/QFSavePresetPanel.h"
#include "library/QFLibraryManager.h"

#include "support/EditorRig.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using PresetButton = QFPresetController::PresetButton;

class PresetBarFixture : public ::testing::Test
{
protected:
    PresetBarFixture() : bar (rig.getManager(), libraryPage()) { bar.setSize (400, 40); }

    // Dereferences the cast directly, so it depends on the editor's library page being a
    // QFLibraryPanel.
    QFLibraryPanel& libraryPage()
    {
        return *dynamic_cast<QFLibraryPanel*> (rig.getEditor()->getPage (QFEditor::Page::library));
    }
    QFLibraryManager& library() { return rig.getManager().getLibraryManager(); }
    QFEditorState& editorState() { return rig.getManager().getEditorState(); }

    // Has to stay above the bar: members are built in order of declaration and destroyed in
    // reverse, and the bar is constructed from the rig's manager and page.
    testsupport::EditorRig rig;
    QFPresetController bar;
};
} // namespace

// The first character of a key is not part of the name, and neither is a pack folder in front of a
// slash. A name of 29 characters is shown whole, while from 30 on the first 30 are kept and two
// dots follow.
TEST (PresetBarNames, LongNamesAreCutAndAnEmptyOneShowsADash)
{
    const juce::String twentyNine = juce::String::repeatedString ("n", 29);
    const juce::String thirty = juce::String::repeatedString ("n", 30);
    const struct
    {
        juce::String key, shown;
    } cases[] = {
        { "U" + twentyNine, twentyNine },
        { "U" + thirty, thirty + ".." },
        { "U" + thirty + "abc", thirty + ".." },
        { "U", "-" },
        { "", "-" },
        { "IStrings Pack/Cello", "Cello" },
        // Code points, not bytes, are counted.
        { "U" + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 29),
          juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 29) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetButton::displayName (c.key), c.shown) << c.key;
}

TEST_F (PresetBarFixture, ThePackLineNamesTheLoadedPresetsPackOrUserSounds)
{
    EXPECT_EQ (bar.nameButton->getButtonText(), "-");
    EXPECT_EQ (bar.nameButton->getPackText(), "USER SOUNDS");

    library().packs.resize (2);
    library().packs[0].name = "Strings Pack";
    const struct
    {
        juce::int16 pack;
        juce::String line;
    } cases[] = {
        { 0, "Strings Pack" },
        { 1, "USER SOUNDS" }, // a pack without a name
        { -1, "USER SOUNDS" },
    };
    for (const auto& c : cases)
    {
        // Saving under the same key each time makes the pack index the only thing that varies. The
        // save also makes this the loaded preset, so the bar's line follows without a reload.
        ASSERT_TRUE (library().savePreset ("UMy Sound", {}, c.pack)) << c.pack;
        EXPECT_EQ (bar.nameButton->getPackText(), c.line) << c.pack;
    }
    EXPECT_EQ (bar.nameButton->getButtonText(), "My Sound");
}

TEST_F (PresetBarFixture, TheFavouriteFollowsChangesMadeElsewhere)
{
    ASSERT_TRUE (library().savePreset ("UMy Sound", {}, -1));
    EXPECT_FALSE (bar.favouriteButton->getToggleState());

    library().setFavorite ("UMy Sound", true);
    EXPECT_TRUE (bar.favouriteButton->getToggleState());
    // Marking another preset must not disturb the button, which stands for the loaded one only.
    library().setFavorite ("UOther", true);
    EXPECT_TRUE (bar.favouriteButton->getToggleState());

    // The bar's own click writes the favourites.
    bar.favouriteButton->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (library().favorites.count ("UMy Sound"), 0u);
}

TEST_F (PresetBarFixture, TheNameMenuAndSaveButtonsShowTheBrowser)
{
    // An extra panel is opened first, to show that bringing up the browser closes it.
    editorState().setExtraPanel (QFExtraPanel::settings);
    bar.nameButton->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (editorState().isBrowserVisible());
    EXPECT_EQ (editorState().getExtraPanel(), QFExtraPanel::none);
    EXPECT_TRUE (bar.menuButton->getToggleState());

    bar.menuButton->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (editorState().isBrowserVisible());
    EXPECT_FALSE (bar.nameButton->getToggleState());

    // Save with the browser hidden: the browser shows with the save dialog.
    bar.saveButton->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (editorState().isBrowserVisible());
    EXPECT_TRUE (libraryPage().savePresetPanel->isVisible());
    EXPECT_TRUE (bar.saveButton->getToggleState());

    // Hiding the browser leaves the save toggle as it was; a page change with the browser shown
    // releases it and closes the dialog.
    bar.menuButton->setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (bar.saveButton->getToggleState());
    editorState().setBrowserVisible (true);
    // Calls the bar's listener method directly, so the page change is seen without switching the
    // editor's page.
    bar.currentPanelChanged (QFEditorPanel::none);
    EXPECT_FALSE (bar.saveButton->getToggleState());
    EXPECT_FALSE (libraryPage().savePresetPanel->isVisible());

    // The dialog's own close button releases the save button and leaves the browser shown.
    bar.saveButton->setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (libraryPage().savePresetPanel->isVisible());
    libraryPage().savePresetPanel->closeButton.triggerClick();
    // triggerClick is handled through a posted message, so the test pumps until the save button
    // lets go.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! bar.saveButton->getToggleState(); }));
    EXPECT_FALSE (libraryPage().savePresetPanel->isVisible());
    EXPECT_TRUE (editorState().isBrowserVisible());
}
