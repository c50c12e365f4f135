/*
 * Checks the library index, the XML file that stores favourites, packs and the sample folder, and
 * how it is combined with the preset files on disk. Most tests write presets or index text
 * straight to disk, call loadContent() and inspect the model, or change the model, call
 * saveContent() and inspect the text. Saving runs in the background, so the text is fetched
 * through readIndex(), which waits for it. Before a load, tests often set the model to a wrong
 * value, so that the expected one can only have come from the file. The last two tests cover what
 * happens when an instance is built.
 */
#include "core/QFDefaultFolders.h"
#include "library/LibraryFixture.h"

#include <sys/stat.h>

using namespace librarytest;

namespace
{
// A vector compares element by element, so a test sees the set's order and the exact spelling it
// kept.
std::vector<juce::String> keysOf (const QFKeySet& set)
{
    return { set.begin(), set.end() };
}

const juce::String indexHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
} // namespace

TEST_F (LibraryFixture, IndexRoundTripKeepsFavouritesPacksAndOrder)
{
    for (const auto* key : { "UPreset 10", "UPreset 2", "IDrums/Kick", "IDrums/Snare", "IKeys/Rhodes" })
        writePreset (key);
    library().loadContent();
    // Given out of order: the index must list "UPreset 2" before "UPreset 10", as numbers inside
    // names compare by value.
    library().favorites = { "IDrums/Snare", "UPreset 10", "UPreset 2" };
    addPack ("Drums", { "IDrums/Snare", "IDrums/Kick", "UPreset 2" });
    addPack ("Keys", { "IKeys/Rhodes" });
    library().saveContent();
    const auto written = readIndex();

    EXPECT_TRUE (written.startsWith (indexHeader + "<Quillfen.Plinkmoor_PresetLibrary v=\"1\" pv=\"1.3.5\">"));
    EXPECT_TRUE (written.contains ("<Favorite>\r\n    <F>IDrums/Snare</F>\r\n    <F>UPreset 2</F>\r\n"
                                   "    <F>UPreset 10</F>\r\n  </Favorite>\r\n  <Packs>"));

    // Read back into an emptied model, then written again: the same bytes.
    library().favorites.clear();
    library().packs.clear();
    library().loadContent();
    // The imported presets are on disk as well, but only user presets belong in this set.
    EXPECT_EQ (keysOf (library().userPresets), (std::vector<juce::String> { "UPreset 2", "UPreset 10" }));
    EXPECT_EQ (keysOf (library().favorites), (std::vector<juce::String> { "IDrums/Snare", "UPreset 2", "UPreset 10" }));
    ASSERT_EQ (library().packs.size(), 2u);
    EXPECT_EQ (library().packs[0].name, "Drums");
    EXPECT_EQ (keysOf (library().packs[0].presets),
               (std::vector<juce::String> { "IDrums/Kick", "IDrums/Snare", "UPreset 2" }));
    EXPECT_EQ (keysOf (library().packs[1].presets), (std::vector<juce::String> { "IKeys/Rhodes" }));

    // Saving what was just loaded must not alter a byte, or the index would drift with every
    // round.
    library().saveContent();
    EXPECT_EQ (readIndex(), written);
}

TEST_F (LibraryFixture, IndexNamesTheSampleFolderOnlyWhenItIsNotTheDefault)
{
    const auto defaultFolder = QFDefaultFolders::get().defaultLibraryFolder;
    // The folder is not created here, so the path must survive saving and loading whether or not
    // it exists.
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Moved Library");

    library().libraryPath = elsewhere;
    library().saveContent();
    EXPECT_TRUE (readIndex().contains ("path=\"" + elsewhere.getFullPathName() + "\""));

    // Sets the other value first, so that the load has to bring the saved path back.
    library().libraryPath = defaultFolder;
    library().loadContent();
    EXPECT_EQ (library().libraryPath, elsewhere);

    library().libraryPath = defaultFolder;
    library().saveContent();
    EXPECT_FALSE (readIndex().contains ("path="));
    // Without a path attribute, loading must return to the default folder and not keep what the
    // model held.
    library().libraryPath = elsewhere;
    library().loadContent();
    EXPECT_EQ (library().libraryPath, defaultFolder);
}

TEST_F (LibraryFixture, PackEntriesWithoutTheirPresetFileAreDroppedAndLeaveTheIndex)
{
    writePreset ("IDrums/Kick");
    writePreset ("UMine");
    // Of the four pack entries two have a file. UMine sits in an element with another name and
    // still counts, so an entry's tag is not checked.
    writeIndex (indexHeader
                + "<Quillfen.Plinkmoor_PresetLibrary><Packs><Pack name=\"Drums\"><P>IDrums/Kick</P>"
                  "<P>IDrums/Deleted</P><Other>UMine</Other><P>UGone</P></Pack></Packs>"
                  "<Favorite><F>UGone</F></Favorite></Quillfen.Plinkmoor_PresetLibrary>");
    library().loadContent();

    ASSERT_EQ (library().packs.size(), 1u);
    EXPECT_EQ (keysOf (library().packs[0].presets), (std::vector<juce::String> { "IDrums/Kick", "UMine" }));
    // Favourites are not checked against the disk.
    EXPECT_EQ (keysOf (library().favorites), (std::vector<juce::String> { "UGone" }));

    library().saveContent();
    const auto written = readIndex();
    // Looks for "Deleted" and not "UGone", because UGone is still a favourite and rightly stays in
    // the text.
    EXPECT_FALSE (written.contains ("Deleted"));
    // Whatever tag the entry was read from, it is written back as P.
    EXPECT_TRUE (written.contains ("<P>UMine</P>"));
}

TEST_F (LibraryFixture, IndexReadingRules)
{
    // The pack entry needs its file on disk, or it would be dropped and hide the rule under test.
    writePreset ("IA/x");
    // One document covers several rules: a relative path counts as none, the tags of packs and
    // entries do not matter, an empty pack is kept, and a second Favorite or Packs element is
    // ignored.
    writeIndex (indexHeader
                + "<Quillfen.Plinkmoor_PresetLibrary path=\"relative/folder\">"
                  "<Packs><Anything name=\"First\"><Q>IA/x</Q></Anything><Pack name=\"Second\"/></Packs>"
                  "<Favorite><Star>UOne</Star><F>UTwo</F></Favorite>"
                  "<Favorite><F>UIgnored</F></Favorite><Packs><Pack name=\"Ignored\"/></Packs>"
                  "</Quillfen.Plinkmoor_PresetLibrary>");
    library().loadContent();

    EXPECT_EQ (keysOf (library().favorites), (std::vector<juce::String> { "UOne", "UTwo" }));
    ASSERT_EQ (library().packs.size(), 2u);
    EXPECT_EQ (library().packs[0].name, "First");
    EXPECT_EQ (keysOf (library().packs[0].presets), (std::vector<juce::String> { "IA/x" }));
    EXPECT_EQ (library().packs[1].name, "Second");
    EXPECT_EQ (library().libraryPath, QFDefaultFolders::get().defaultLibraryFolder);
}

TEST_F (LibraryFixture, AForeignOrBrokenIndexChangesNothing)
{
    // Content that would visibly replace the old model if one of these files were accepted.
    const juce::String good = "<Favorite><F>UNew</F></Favorite><Packs><Pack name=\"New\"/></Packs>";
    enum class Place
    {
        text,
        folder,
        namedPipe,
    };
    struct Case
    {
        const char* name;
        juce::String text;
        Place place = Place::text;
    };
    // Some of these begin like a real index. The cut short one even holds complete lists, so a
    // loader that applied them before reaching the broken end would fail here.
    const Case cases[] = {
        { "a preset document", "<Quillfen.Plinkmoor_Preset>" + good + "</Quillfen.Plinkmoor_Preset>" },
        { "the root tag in other letter case",
          "<quillfen.plinkmoor_presetlibrary>" + good + "</quillfen.plinkmoor_presetlibrary>" },
        { "not XML", "library" },
        { "cut short", "<Quillfen.Plinkmoor_PresetLibrary>" + good },
        { "an entity defined in a DOCTYPE",
          "<!DOCTYPE a [<!ENTITY e \"<F>UNew</F>\">]><Quillfen.Plinkmoor_PresetLibrary><Favorite>&e;</Favorite>"
          "</Quillfen.Plinkmoor_PresetLibrary>" },
        { "nested beyond any index",
          "<Quillfen.Plinkmoor_PresetLibrary>" + juce::String::repeatedString ("<a>", 100000) },
        { "an empty file", "" },
        { "a folder in the index's place", {}, Place::folder },
        { "a named pipe in the index's place", {}, Place::namedPipe },
    };

    const auto movedFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kept");
    for (const auto& c : cases)
    {
        // Set anew for each case, so that one failing case does not spoil the next.
        library().favorites = { "UOld" };
        library().packs.clear();
        addPack ("Old", {});
        // Differs from the default folder, so a load that resets the path before refusing the file
        // is noticed.
        library().libraryPath = movedFolder;

        const auto& index = library().getIndexFile();
        // An earlier case may have left a folder or a pipe here, which plain text could not simply
        // replace.
        index.deleteRecursively();
        if (c.place == Place::folder)
            index.getChildFile ("inside").create();
        else if (c.place == Place::namedPipe)
            ::mkfifo (index.getFullPathName().toRawUTF8(), 0600);
        else
            writeIndex (c.text);

        library().loadContent();
        EXPECT_EQ (keysOf (library().favorites), (std::vector<juce::String> { "UOld" })) << c.name;
        ASSERT_EQ (library().packs.size(), 1u) << c.name;
        EXPECT_EQ (library().packs[0].name, "Old") << c.name;
        EXPECT_EQ (library().libraryPath, movedFolder) << c.name;
    }
}

TEST_F (LibraryFixture, KeySetsOrderNaturallyAndIgnoreLetterCase)
{
    QFKeySet keys { "UPreset 10", "UPreset 2", "Ubass", "UBass", "U-dash", "UPreset 1b", "UPreset 1a" };
    // Seven keys go in and six remain: "UBass" equals "Ubass", and a set keeps the spelling
    // inserted first.
    EXPECT_EQ (keysOf (keys), (std::vector<juce::String> { "U-dash", "Ubass", "UPreset 1a", "UPreset 1b", "UPreset 2",
                                                           "UPreset 10" }));
    EXPECT_EQ (keys.count ("UBASS"), 1u);

    // Found on disk: "Bass" and "bass" are one user preset.
    for (const auto* key : { "UPreset 10", "UPreset 2", "UBass", "Ubass", "Unot a preset" })
        writePreset (key);
    // None of these may count: another extension, a folder that carries the preset extension, and
    // a file in a subfolder.
    library().getUserPresetFolder().getChildFile ("not a preset.txt").create();
    library().getUserPresetFolder().getChildFile ("Folder.pmset").createDirectory();
    library().getUserPresetFolder().getChildFile ("Sub").getChildFile ("Deep.pmset").create();
    // Removes the preset written above under this name, leaving the .txt file as its only trace.
    library().getUserPresetFolder().getChildFile ("not a preset.pmset").deleteFile();
    library().loadContent();
    ASSERT_EQ (library().userPresets.size(), 3u);
    // Which spelling wins depends on the order in which the disk lists the files, so the
    // comparison ignores letter case.
    EXPECT_TRUE (isSameKey (*library().userPresets.begin(), "UBASS"));
    EXPECT_EQ (keysOf (library().userPresets)[1], "UPreset 2");
    EXPECT_EQ (keysOf (library().userPresets)[2], "UPreset 10");
}

TEST_F (LibraryFixture, ConstructionCreatesTheFoldersAndReadsTheIndex)
{
    EXPECT_TRUE (library().getUserPresetFolder().isDirectory());
    EXPECT_TRUE (library().getImportedPresetFolder().isDirectory());
    EXPECT_TRUE (library().getImageCacheFolder().isDirectory());
    // Building an instance must not write an index by itself.
    EXPECT_FALSE (library().getIndexFile().exists());
    EXPECT_TRUE (QFDefaultFolders::get().defaultLibraryFolder.getChildFile ("Imported Samples").isDirectory());
    EXPECT_TRUE (takePopups().empty());

    writePreset ("UStart");
    writeIndex (indexHeader
                + "<Quillfen.Plinkmoor_PresetLibrary><Favorite><F>UStart</F></Favorite>"
                  "</Quillfen.Plinkmoor_PresetLibrary>");
    // A second instance in the same process uses the same folders; the files are written before it
    // is built, because it reads them while being built.
    QFProcessor second;
    const auto& secondLibrary = second.getManager().getLibraryManager();
    EXPECT_EQ (keysOf (secondLibrary.userPresets), (std::vector<juce::String> { "UStart" }));
    EXPECT_EQ (keysOf (secondLibrary.favorites), (std::vector<juce::String> { "UStart" }));
}

// Uses no fixture, since the fixture would build an instance before the folders could be spoiled.
TEST (LibraryConstruction, AFolderThatCannotBeMadeRaisesPopupZeroAndLeavesTheModelEmpty)
{
    clearLibraryFolders();
    // A file where the user preset folder belongs.
    const auto presets = QFDefaultFolders::get().presetsFolder;
    presets.createDirectory();
    presets.getChildFile ("User").create();
    // A valid index: the favourites stay empty below only if it is not read once a folder has
    // failed.
    presets.getChildFile ("library.qfx")
        .replaceWithText (indexHeader
                          + "<Quillfen.Plinkmoor_PresetLibrary>"
                            "<Favorite><F>UOne</F></Favorite>"
                            "</Quillfen.Plinkmoor_PresetLibrary>");

    QFProcessor processor;
    auto& manager = processor.getManager();
    // Reads the controller's own list, as the popup is raised before a listener could be added.
    const auto& messages = manager.getPopupController().getMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].type, QFPopupType::failedToCreatePresetSystem);
    EXPECT_TRUE (manager.getLibraryManager().favorites.empty());
    // Set-up stops at the first failure, so neither the next preset folder nor the sample folder
    // is made.
    EXPECT_FALSE (presets.getChildFile ("Imported").exists());
    EXPECT_FALSE (QFDefaultFolders::get().defaultLibraryFolder.exists());
    // Takes the blocking file away, which would stop a later instance from making its folders.
    clearLibraryFolders();
}
