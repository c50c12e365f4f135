// What a preset row does to the library: renaming in place, deleting, favourites, dragging presets
// out of a pack, and popup answers that arrive after the rows they came from are gone.

#include "browser/BrowserFixture.h"

#include "browser/QFGroupButton.h"
#include "library/QFPresetKey.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
// The first letter of a key tells its kind: "U" plus the name for a user preset, "I" plus the pack
// part, a slash and the name for a preset of a pack. Editors and popups leave that letter out, so
// "UMy Sketch 1" is shown as "My Sketch 1".
const juce::String pianoKey = "IFelt Piano/Aurora 2";
const juce::String secondPianoKey = "IFelt Piano/Drift 2";
const juce::String sketchKey = "UMy Sketch 1";

class PresetRowTest : public BrowserFixture
{
protected:
    void SetUp() override { generateLibrary(); }

    // Looks on disk rather than in the library's lists. It takes just a key, so it can also be
    // asked about one that should no longer have a file after a rename or a deletion.
    bool fileOf (const juce::String& key) { return library().getPresetFile (key).existsAsFile(); }
    // Reads the pack's own set of keys, which says nothing about the file on disk. The index is
    // not checked and must belong to an existing pack; -1, the value for no selection, would
    // become a huge index.
    bool packHolds (int pack, const juce::String& key)
    {
        return library().packs[(size_t) pack].presets.count (key) > 0;
    }
};

TEST (PresetRowNames, RenamedKeyKeepsThePackPrefixAndRefusesEmptyNames)
{
    struct Case
    {
        const char* oldKey;
        const char* typed;
        // An empty string means that the rename is refused.
        const char* expected;
    };
    // Characters are filtered and blanks trimmed before the name is tested for being empty, so
    // "///" is refused just like "   ". With a pack key the part up to the first slash stays:
    // "IFelt Piano/Sub/Aurora 2" keeps "IFelt Piano/" and loses "Sub/".
    const Case cases[] {
        { "UMy Sketch 1", "Night Bells", "UNight Bells" },
        { "IFelt Piano/Aurora 2", "Dawn", "IFelt Piano/Dawn" },
        { "IFelt Piano/Sub/Aurora 2", "Dawn", "IFelt Piano/Dawn" }, // up to the first slash
        { "INoSlash", "Dawn", "INoSlashDawn" },                     // a pack key without a slash keeps it whole
        { "UMy Sketch 1", "  Padded name \t", "UPadded name" },
        { "UMy Sketch 1", "a/b\\c:d*e", "Uabcde" }, // no separators get through
        { "UMy Sketch 1", "(Take 2) - v_1", "U(Take 2) - v_1" },
        { "UMy Sketch 1", "Été", "UÉté" },
        { "UMy Sketch 1", "   ", "" },
        { "UMy Sketch 1", "///", "" },
        { "IFelt Piano/Aurora 2", "", "" },
    };
    // The table holds UTF-8 text, and juce::String takes a plain char pointer as ASCII, so names
    // such as "Été" need the explicit conversion on both sides.
    for (const auto& c : cases)
        EXPECT_EQ (QFPresetList::makeRenamedKey (juce::CharPointer_UTF8 (c.oldKey), juce::CharPointer_UTF8 (c.typed)),
                   juce::String (juce::CharPointer_UTF8 (c.expected)))
            << c.oldKey << " <- " << c.typed;
}

TEST (PresetRowNames, ShownNamesAndDragTextsAreCutAtTheirLimits)
{
    // The limit is 44 characters: a name of 44 gets two dots after it, and one of 43 is shown as
    // it is.
    const auto name44 = juce::String::repeatedString ("n", 44);
    EXPECT_EQ (Row::getShownName (name44), name44 + "..");
    EXPECT_EQ (Row::getShownName (name44.dropLastCharacters (1)), name44.dropLastCharacters (1));

    // The length that counts is the key's, kind letter included. A key of 32 loses the letter and
    // keeps 29 characters before the dots; a key of 31 shows all 30 that follow the letter.
    const auto key32 = "U" + juce::String::repeatedString ("k", 31);
    EXPECT_EQ (Row::getDragText (key32), juce::String::repeatedString ("k", 29) + "..");
    const auto key31 = key32.dropLastCharacters (1);
    EXPECT_EQ (Row::getDragText (key31), juce::String::repeatedString ("k", 30));

    using Group = Row::GroupButton;
    EXPECT_EQ (Group::getGroupLabel ({}, false), "-");
    EXPECT_EQ (Group::getGroupLabel ("GWarm Pads", true), "Warm Pads (edit)");
    // The same scheme with a lower limit: an id of 30 keeps 27 characters after its kind letter,
    // and an id of 29 shows all 28.
    const auto id30 = "G" + juce::String::repeatedString ("g", 29);
    EXPECT_EQ (Group::getGroupLabel (id30, false), juce::String::repeatedString ("g", 27) + "..");
    EXPECT_EQ (Group::getGroupLabel (id30.dropLastCharacters (1), false), juce::String::repeatedString ("g", 28));
}

TEST (PresetRowNames, DragDescriptionsAndImages)
{
    juce::XmlElement sounds ("SOUNDS");
    sounds.createNewChildElement ("S")->setAttribute ("f0", "Pads/warm.wav");
    // The description is an array of group id, flag and the sounds as XML text. Receivers find the
    // parts by position, so the order matters as much as the contents.
    const auto group = Row::GroupButton::makeGroupDragDescription ({}, true, sounds);
    ASSERT_TRUE (group.isArray());
    ASSERT_EQ (group.size(), 3);
    EXPECT_EQ (group[0].toString(), "") << "a layer without a group still drags its sounds";
    EXPECT_TRUE ((bool) group[1]);
    EXPECT_EQ (juce::parseXML (group[2].toString())->getChildElement (0)->getStringAttribute ("f0"), "Pads/warm.wav");

    // One strip of the closed row height per dragged preset; nothing to drag in a list too narrow.
    const auto image = Row::makeDragImage ({ "UOne", "ITwo/Three" }, 500, 40);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 500 - 48 - 80, 80));
    // The image is 48 + 80 pixels narrower than the list. A width of 100 would leave -28, so an
    // invalid image comes back instead of one with a negative size.
    EXPECT_FALSE (Row::makeDragImage ({ "UOne" }, 100, 40).isValid());
    EXPECT_FALSE (Row::makeDragImage ({}, 500, 40).isValid());
}

TEST_F (PresetRowTest, RenameInPlaceIsPostedAndRefusesTakenNames)
{
    auto list = makeList();
    auto* row = rowOf (*list, sketchKey);
    ASSERT_NE (row, nullptr);

    row->startRename();
    EXPECT_TRUE (row->nameEditor.isVisible());
    EXPECT_EQ (row->nameEditor.getText(), "My Sketch 1");
    row->nameEditor.setText ("Night Bells");
    row->commitRename();
    EXPECT_FALSE (row->nameEditor.isVisible());
    EXPECT_TRUE (list->findItem (sketchKey) != nullptr) << "nothing happens inside the row's own callback";

    // The rename runs from the message queue and ends with new items in the list. From here on the
    // old row pointer must not be used, which is why the row is looked up again before each
    // further rename.
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (fileOf ("UNight Bells"));
    EXPECT_FALSE (fileOf (sketchKey));
    EXPECT_EQ (list->findItem (sketchKey), nullptr);
    EXPECT_NE (list->findItem ("UNight Bells"), nullptr);

    // An existing name is refused by the library with its message; both files stay.
    row = rowOf (*list, "UMy Sketch 2");
    ASSERT_NE (row, nullptr);
    row->startRename();
    row->nameEditor.setText ("My Sketch 3");
    row->commitRename();
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (fileOf ("UMy Sketch 2"));
    EXPECT_TRUE (fileOf ("UMy Sketch 3"));
    // Taking the popups also removes them. The last check of this test expects none, so this
    // refusal must not still be there.
    const auto popups = takePopups();
    ASSERT_FALSE (popups.empty());
    EXPECT_EQ (popups.back().type, QFPopupType::presetAlreadyExists);

    // Empty, unchanged and escaped edits do nothing at all.
    for (const auto* typed : { "   ", "My Sketch 2" })
    {
        row = rowOf (*list, "UMy Sketch 2");
        row->startRename();
        row->nameEditor.setText (typed);
        row->commitRename();
        testsupport::deliverPendingMessages();
        EXPECT_TRUE (fileOf ("UMy Sketch 2")) << typed;
    }
    row = rowOf (*list, "UMy Sketch 2");
    row->startRename();
    row->nameEditor.setText ("Escaped");
    // Cancelling has to end the edit for good: a commit that comes after it must find nothing to
    // apply, even though "Escaped" was typed.
    row->cancelRename();
    row->commitRename();
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (fileOf ("UEscaped"));
    EXPECT_TRUE (takePopups().empty());
}

TEST_F (PresetRowTest, RenamingAPackPresetKeepsItInItsPack)
{
    auto list = makeList();
    auto* row = rowOf (*list, pianoKey);
    ASSERT_NE (row, nullptr);
    row->startRename();
    row->nameEditor.setText ("Dawn");
    row->commitRename();
    testsupport::deliverPendingMessages();
    // Three things have to follow the new name together: the pack's set of keys, the absence of
    // the old key there, and the file. Pack 1 is the one whose keys start with "IFelt Piano/".
    EXPECT_TRUE (packHolds (1, "IFelt Piano/Dawn"));
    EXPECT_FALSE (packHolds (1, pianoKey));
    EXPECT_TRUE (fileOf ("IFelt Piano/Dawn"));
}

TEST_F (PresetRowTest, DeleteKeyAsksOnceForTheSelectedRowsOnly)
{
    auto list = makeList();
    select (*list, { sketchKey, pianoKey });

    // The key reaches the list from wherever the focus is inside it, a row included.
    auto* row = rowOf (*list, secondPianoKey);
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (openPopupCount(), 1);
    // A reference into the controller's messages, so it is read completely before the answer
    // below, which closes the popup.
    const auto& question = manager().getPopupController().getMessages().back();
    EXPECT_EQ (question.type, QFPopupType::confirmDeletePreset);
    EXPECT_TRUE (question.text.contains ("My Sketch 1"));
    EXPECT_TRUE (question.text.contains ("Felt Piano/Aurora 2"));

    answerNewestPopup (QFPopupController::resultYes);
    EXPECT_FALSE (fileOf (sketchKey));
    EXPECT_FALSE (fileOf (pianoKey));
    EXPECT_FALSE (packHolds (1, pianoKey));
    EXPECT_TRUE (fileOf (secondPianoKey));
    // Two presets are gone and 38 keys are left, so the list held 40 before.
    EXPECT_EQ (list->getKeys().size(), 38);

    // Nothing selected: nothing asked, nothing deleted.
    list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (openPopupCount(), 0);

    // No deletes nothing.
    select (*list, { secondPianoKey });
    list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    answerNewestPopup (QFPopupController::resultNo);
    EXPECT_TRUE (fileOf (secondPianoKey));
}

TEST_F (PresetRowTest, TrashAsksForItsOwnRow)
{
    auto list = makeList();
    select (*list, { sketchKey });
    auto* row = rowOf (*list, pianoKey);
    // triggerClick() only posts the click, so there is no popup to count until the messages are
    // delivered.
    row->trashButton.triggerClick();
    testsupport::deliverPendingMessages();
    ASSERT_EQ (openPopupCount(), 1);
    // The row's own preset is asked about although another row is selected, and the text is its
    // key without the kind letter.
    EXPECT_EQ (manager().getPopupController().getMessages().back().text, "Felt Piano/Aurora 2");
    answerNewestPopup (QFPopupController::resultYes);
    EXPECT_FALSE (fileOf (pianoKey));
    EXPECT_TRUE (fileOf (sketchKey));
}

TEST_F (PresetRowTest, PopupAnswersArrivingAfterRebuildsTouchNoFreedRow)
{
    auto list = makeList();
    // This question is about pianoKey, and the one from deleteSelectedPresets() comes on top of
    // it. Answers go to the newest first, so the first Yes below deletes sketchKey and the second
    // pianoKey.
    rowOf (*list, pianoKey)->trashButton.triggerClick();
    testsupport::deliverPendingMessages();
    select (*list, { sketchKey });
    list->deleteSelectedPresets();
    ASSERT_EQ (openPopupCount(), 2);

    // Every row and item the questions came from is replaced before the answers.
    list->rebuildItems (false);
    // The filter hides sketchKey from the list, yet its deletion must still go through: the answer
    // has to work from the key and not from a row or item.
    library().setPresetFilterWildcard ("Piano");
    answerNewestPopup (QFPopupController::resultYes);
    EXPECT_FALSE (fileOf (sketchKey));

    // The list itself is gone before the last answer.
    list.reset();
    answerNewestPopup (QFPopupController::resultYes);
    EXPECT_FALSE (fileOf (pianoKey));
}

TEST_F (PresetRowTest, FavouriteIsStoredOnTheMessageLoop)
{
    auto list = makeList();
    auto* row = rowOf (*list, pianoKey);
    row->favouriteButton.triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().favorites.count (pianoKey), 1u);
    EXPECT_TRUE (list->findItem (pianoKey)->isFavourite);
    // Nothing was selected before, so the click on the star has also selected its row.
    EXPECT_EQ (list->getSelectedKeys(), juce::StringArray { pianoKey });

    rowOf (*list, pianoKey)->favouriteButton.triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().favorites.count (pianoKey), 0u);
}

TEST_F (PresetRowTest, DropOutsideTheListTakesPresetsOutOfTheSelectedPack)
{
    // Gives pack 1 a user preset beside its own pianoKey, because the two kinds leave a pack in
    // different ways.
    library().addPresetToPack (sketchKey, 1);
    juce::Component thumbnail, elsewhere;
    // The id that marks a component as a pack tile. Such a tile takes the drop itself and moves
    // the presets, so the list must not remove them as well.
    thumbnail.setComponentID ("pT");

    struct Case
    {
        const char* name;
        juce::int16 selectedPack;
        juce::Component* under;
        bool insideList;
        bool removes;
    };
    // Just the last case meets all the conditions for removal. It has to stay last, since the
    // cases before it expect sketchKey to be still in the pack.
    const Case cases[] {
        { "no pack selected", -1, &elsewhere, false, false },
        { "over a pack thumbnail", 1, &thumbnail, false, false },
        { "back inside the list", 1, &elsewhere, true, false },
        { "over nothing", 1, nullptr, false, false },
        { "over the editor", 1, &elsewhere, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        library().setSelectedPackIndex (c.selectedPack);
        auto list = makeList();
        // Set by hand because no real drag takes place. The drop must clear it on every path, also
        // when no preset is removed.
        list->presetDragActive = true;
        list->dropPresetsOutside ({ sketchKey, pianoKey }, c.under, c.insideList);
        EXPECT_FALSE (list->presetDragActive);
        testsupport::deliverPendingMessages();

        // The user preset leaves at once; the pack preset only after its question.
        EXPECT_EQ (packHolds (1, sketchKey), ! c.removes);
        // Leaving a pack costs a user preset its place there but not its file. A pack preset loses
        // its file with its place, hence the question.
        EXPECT_TRUE (fileOf (sketchKey));
        ASSERT_EQ (openPopupCount(), c.removes ? 1 : 0);
        if (c.removes)
        {
            EXPECT_EQ (list->findItem (sketchKey), nullptr) << "rebuilt";
            list.reset();
            answerNewestPopup (QFPopupController::resultYes);
            EXPECT_FALSE (fileOf (pianoKey));
            EXPECT_FALSE (packHolds (1, pianoKey));
        }
    }
}
} // namespace
} // namespace browsertest
