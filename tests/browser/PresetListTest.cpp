// The preset list over a generated library: which rows a rebuild makes and in what order, what
// survives a rebuild, stepping through the presets, and the open/close animation.

#include "browser/BrowserFixture.h"

#include "core/QFLibraryVocabulary.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
// Checks the preset list against 40 generated presets: four user presets, whose keys start with U,
// and 36 in three packs, whose keys start with I. The tests set the library's folder, pack,
// filters or loaded preset and read back the list's keys and rows. Filter and loaded-preset
// changes reach an existing list without a rebuild call. Row heights are fractions of the list's
// reference height, 700 by default here, and their animation advances only while messages are
// pumped.
const juce::String pianoKey = "IFelt Piano/Aurora 2";
const juce::String secondPianoKey = "IFelt Piano/Drift 2";
const juce::String sketchKey = "UMy Sketch 1";

class PresetListTest : public BrowserFixture
{
protected:
    void SetUp() override { generateLibrary(); }

    // Called before makeList, so the list is built with this folder and pack already in place.
    void show (Folder folder, juce::int16 pack)
    {
        library().setBrowserFolder (folder);
        library().setSelectedPackIndex (pack);
    }

    // Keeps the set's own iteration order, which is also the row order expected when the list is
    // narrowed to a pack.
    juce::StringArray packKeys (int pack)
    {
        juce::StringArray keys;
        for (const auto& key : library().packs[(size_t) pack].presets)
            keys.add (key);
        return keys;
    }
};

TEST_F (PresetListTest, RebuildListsTheFolderNarrowedToThePackUserKeysFirst)
{
    // One pack holds a user preset too, and two presets are favourites.
    library().addPresetToPack (sketchKey, 1);
    library().setFavorite (pianoKey, true);
    library().setFavorite ("UMy Sketch 3", true);

    auto userKeys = juce::StringArray { "UMy Sketch 1", "UMy Sketch 2", "UMy Sketch 3", "UMy Sketch 4" };
    auto allKeys = userKeys;
    for (int p = 0; p < 3; ++p)
        for (const auto& key : packKeys (p))
            if (key.startsWith ("I"))
                allKeys.add (key);

    struct Case
    {
        Folder folder;
        juce::int16 pack;
        juce::StringArray expected;
    };
    // packKeys (1) is read after the sketch was added, so that case expects the user key too. Of
    // the two favourites only the piano preset is in pack 1, which leaves one row there.
    const Case cases[] {
        { Folder::sounds, -1, allKeys },
        { Folder::user, -1, userKeys },
        { Folder::favourites, -1, { pianoKey, "UMy Sketch 3" } },
        { Folder::sounds, 1, packKeys (1) },
        { Folder::user, 1, { sketchKey } },
        { Folder::favourites, 1, { pianoKey } },
        { Folder::sounds, 7, allKeys }, // an index past the packs counts as none
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("folder " + std::to_string ((int) c.folder) + " pack " + std::to_string (c.pack));
        show (c.folder, c.pack);
        auto list = makeList();
        EXPECT_EQ (list->getKeys(), c.expected);
        // The fixed 40 catches a library that came out too small, which the comparison above would
        // miss because both sides come from the same packs.
        EXPECT_EQ (list->getKeys().size(), c.folder == Folder::sounds && c.pack < 0 ? 40 : c.expected.size());

        for (const auto& key : c.expected)
        {
            const auto* item = list->findItem (key);
            const bool favourite = key == pianoKey || key == "UMy Sketch 3";
            EXPECT_EQ (item->isFavourite, favourite) << key;
            // Shading follows the position among the rows shown, not in the whole library: rows 0,
            // 2, 4 and so on are shaded.
            EXPECT_EQ (item->shaded, c.expected.indexOf (key) % 2 == 0) << key;
        }
    }
}

TEST_F (PresetListTest, FiltersActThroughTheLibraryManager)
{
    auto list = makeList();
    // Matches without regard to case and across the slash between pack and preset name, so only
    // "IFelt Piano/Aurora 2" is left.
    library().setPresetFilterWildcard ("felt piano/a");
    EXPECT_EQ (list->getKeys(), juce::StringArray { pianoKey });

    // Cleared first, since the two filters would otherwise both apply and the category count would
    // be wrong.
    library().setPresetFilterWildcard ({});
    library().setPresetFilterCategory ((juce::uint8) 129);
    // Every fourth of the 40 presets carries the category, the second user preset first.
    EXPECT_EQ (list->getKeys().size(), 10);
    EXPECT_EQ (list->getKeys()[0], "UMy Sketch 2");
}

TEST_F (PresetListTest, SelectionAndOpennessSurviveARebuildUnlessFilteredOut)
{
    auto list = makeList (pageHeight);
    list->getViewport()->setViewPosition (0, 300);
    list->findItem (pianoKey)->setSelected (true, true);
    list->findItem (pianoKey)->setOpen (true);

    list->rebuildItems (true);
    // Looked up again instead of keeping a pointer from before the rebuild. No messages were
    // pumped since setOpen, so the full height checked below comes from the rebuild and not from a
    // finished animation.
    auto* item = list->findItem (pianoKey);
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->isSelected());
    EXPECT_TRUE (item->isOpen());
    EXPECT_EQ (item->currentHeight, QFPresetList::PresetItem::openHeight) << "re-opened at full height at once";
    EXPECT_FALSE (item->isAnimating());
    EXPECT_EQ (library().getPreloadedPreset(), pianoKey);
    EXPECT_EQ (list->getViewport()->getViewPositionY(), 300);
    EXPECT_EQ (list->getSelectedKeys(), juce::StringArray { pianoKey });

    // Filtered out: gone, and nothing else is selected in its place.
    library().setPresetFilterWildcard ("Sketch");
    EXPECT_TRUE (list->getSelectedKeys().isEmpty());
    library().setPresetFilterWildcard ({});
    // A selection lost to a filter is not remembered: the row comes back unselected.
    EXPECT_TRUE (list->getSelectedKeys().isEmpty());

    list->findItem (pianoKey)->setSelected (true, true);
    // Passing false drops the selection even though the row is still listed.
    list->rebuildItems (false);
    EXPECT_TRUE (list->getSelectedKeys().isEmpty());
}

TEST_F (PresetListTest, RowHeightsFollowTheReferenceHeight)
{
    auto list = makeList();
    auto* item = list->findItem (pianoKey);
    EXPECT_EQ (item->getItemHeight(), 56); // 8 % of 700
    // Changed without a rebuild: getItemHeight works from the current reference height, and zero
    // gives zero.
    list->referenceHeight = 0;
    EXPECT_EQ (item->getItemHeight(), 0);
}

TEST_F (PresetListTest, AdjacentPresetWrapsAroundTheList)
{
    show (Folder::sounds, 1);
    auto list = makeList();
    const auto keys = list->getKeys();
    ASSERT_EQ (keys.size(), 12);

    struct Case
    {
        juce::String loaded;
        juce::int8 step;
        juce::String expected;
    };
    // With 12 rows, stepping forward from row 11 gives row 0 and back from row 0 gives row 11. A
    // loaded preset that is not listed has no neighbours, so both directions go to the first row.
    const Case cases[] {
        { keys[keys.size() - 1], 1, keys[0] },
        { keys[0], -1, keys[keys.size() - 1] },
        { keys[3], 1, keys[4] },
        { keys[3], -1, keys[2] },
        { "UNot listed", 1, keys[0] },
        { "UNot listed", -1, keys[0] },
    };
    for (const auto& c : cases)
    {
        // The step starts from the loaded preset, not from the selected row, so this sets the
        // starting point of each case.
        library().setLoadedPreset (c.loaded);
        list->selectAdjacentPreset (c.step);
        EXPECT_EQ (library().getLoadedPreset(), c.expected) << c.loaded << " " << (int) c.step;
    }

    // The selection is not the list's business here.
    EXPECT_TRUE (list->getSelectedKeys().isEmpty());
}

TEST_F (PresetListTest, AdjacentPresetWithOneRowReloadsIt)
{
    library().setPresetFilterWildcard ("Sketch 2");
    auto list = makeList();
    ASSERT_EQ (list->getKeys().size(), 1);
    // With nothing loaded the first step loads the only row. The next step, backwards, wraps round
    // to that same row.
    library().setLoadedPreset ({});
    list->selectAdjacentPreset (1);
    EXPECT_EQ (library().getLoadedPreset(), "UMy Sketch 2");
    list->selectAdjacentPreset (-1);
    EXPECT_EQ (library().getLoadedPreset(), "UMy Sketch 2");
}

TEST_F (PresetListTest, OpeningASecondRowClosesTheFirstAndBothAnimate)
{
    auto list = makeList();
    auto* first = list->findItem (pianoKey);
    auto* second = list->findItem (secondPianoKey);
    first->setOpen (true);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! first->isAnimating(); }));
    EXPECT_EQ (first->getItemHeight(), 336); // 48 % of 700

    second->setOpen (true);
    // Only one row may be open. The flag changes at once while the height still has to animate,
    // which is why both rows are moving here.
    EXPECT_FALSE (first->isOpen());
    EXPECT_TRUE (first->isAnimating());
    EXPECT_TRUE (second->isAnimating());
    EXPECT_EQ (library().getPreloadedPreset(), secondPianoKey);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! first->isAnimating() && ! second->isAnimating(); }));
    EXPECT_EQ (first->currentHeight, QFPresetList::PresetItem::closedHeight);
    EXPECT_EQ (second->currentHeight, QFPresetList::PresetItem::openHeight);
}

TEST_F (PresetListTest, AnOpenRowShowsThePreloadedTagsAndFollowsTheLoadedPreset)
{
    auto list = makeList();
    list->findItem (sketchKey)->setSelected (true, true);
    list->findItem (sketchKey)->setOpen (true);
    auto* row = rowOf (*list, sketchKey);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->tagButtons[0]->getButtonText(), "Bass");
    EXPECT_EQ (row->tagButtons[1]->getButtonText(), QFLibraryVocabulary::genreNames[1]);
    // A dash stands for a tag that is not set.
    EXPECT_EQ (row->tagButtons[2]->getButtonText(), "-");
    EXPECT_TRUE (row->openButton.getToggleState());

    library().setLoadedPreset (sketchKey);
    EXPECT_TRUE (list->findItem (sketchKey)->isLoaded);
    // Loading another preset has to clear the mark on the old row as well, again without a
    // rebuild.
    library().setLoadedPreset (pianoKey);
    EXPECT_FALSE (list->findItem (sketchKey)->isLoaded);

    list->findItem (sketchKey)->setOpen (false);
    EXPECT_FALSE (row->openButton.getToggleState());
}
} // namespace
} // namespace browsertest
