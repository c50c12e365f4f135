/*
 * Exercises the library's preset operations from end to end: saving, loading, renaming, deleting,
 * preloading, tagging, previewing and drawing random groups. A typical test puts files and packs
 * in place through the fixture, creates a LibraryRecorder, calls the library and then compares the
 * recorded events, the popups, the key sets in memory and the files on disk. Taking events or
 * popups also empties them, so each check sees just what happened since the last one. Recorders
 * are created after the setup calls where those would add events of their own.
 */
#include "core/QFApplicationDataFolder.h"
#include "core/QFDefaultFolders.h"
#include "library/LibraryFixture.h"
#include "library/QFGroupManager.h"

using namespace librarytest;

namespace
{
using Events = std::vector<std::string>;

// Returns the state as the plug-in host would store it. Two chunks compare byte by byte, which
// lets a test detect a difference in the saved state without listing its fields.
juce::MemoryBlock hostChunk (QFProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

/** Counts the instance's swap notifications. */
struct SwapCounter : QFManager::Listener
{
    // The listener is registered for exactly as long as this object lives, so the manager has to
    // outlive it. A local in a test body meets that, since the fixture is torn down after the body
    // ends.
    explicit SwapCounter (QFManager& m) : manager (m) { manager.listeners.add (this); }
    ~SwapCounter() override { manager.listeners.remove (this); }
    void stateAboutToChange() override { events.push_back ("about"); }
    void stateChanged() override { events.push_back ("changed"); }

    QFManager& manager;
    Events events;
};
} // namespace

TEST_F (LibraryFixture, ASavedPresetLoadsBackTheSameState)
{
    auto& live = render.live();
    // The three edits touch a master effect, a layer switch and a layer's sounds, so the round
    // trip covers different parts of the state.
    live.getMasterEffects().getVolumePanState().volume.setStoredTyped (0.3f);
    live.getLayer (2).enabled.setStoredTyped (false);
    live.getLayer (0).addSound (render.describeConstant (0.5f, 64), 0, 0, false);
    ASSERT_TRUE (library().savePreset ("UMine", { 5, 130, 0 }, -1));
    const auto saved = hostChunk (render.processor);

    manager().loadInitState();
    // Without this check, a load that did nothing could still pass below if the init state
    // happened to equal the saved one.
    ASSERT_NE (hostChunk (render.processor), saved);

    library().loadPreset ("UMine");
    EXPECT_EQ (hostChunk (render.processor), saved);
    EXPECT_EQ (library().getLoadedPresetTags(), (Tags { 5, 130, 0 }));
    EXPECT_TRUE (takePopups().empty());
}

TEST_F (LibraryFixture, LoadPresetRecordsKeyTagsAndThePack)
{
    writePreset ("IDrums/Kick", { 3, 0, 131 });
    writePreset ("UMine", { 7, 0, 0 });
    // Keys takes index 0 and Drums index 1, so the expected pack index of 1 can only come from
    // finding the pack that holds the key, not from a default of 0.
    addPack ("Keys", {});
    addPack ("Drums", { "IDrums/Kick" });
    LibraryRecorder recorder (library());

    library().loadPreset ("IDrums/Kick");
    EXPECT_EQ (recorder.take(), (Events { "loaded IDrums/Kick", "current" }));
    EXPECT_EQ (library().getLoadedPreset(), "IDrums/Kick");
    EXPECT_EQ (library().getLoadedPresetTags(), (Tags { 3, 0, 131 }));
    EXPECT_EQ (library().getLoadedPresetPackIndex(), 1);

    // The selected pack wins, even when it does not hold the preset.
    library().setSelectedPackIndex (0);
    // Drops what selecting the pack reported, so the next comparison holds the events of the load
    // alone.
    recorder.take();
    library().loadPreset ("UMine");
    EXPECT_EQ (recorder.take(), (Events { "loaded UMine", "current" }));
    EXPECT_EQ (library().getLoadedPresetPackIndex(), 0);

    // Loading the same preset again still reports it as loaded, but "current" is missing because
    // neither the key nor the pack index changes. setLoadedPreset differs here: for a repeated key
    // it reports nothing at all.
    library().loadPreset ("UMine");
    EXPECT_EQ (recorder.take(), (Events { "loaded UMine" }));
}

TEST_F (LibraryFixture, PresetsThatCannotBeReadRaisePopupSevenAndChangeNothing)
{
    struct Case
    {
        const char* name;
        const char* key;
        const char* text; // nullptr: no file
        const char* shownName;
    };
    // The shown name is the key's display name: "IPack/State" gives "State", while "INoSlash" has
    // no pack to strip and is shown whole. The state document is well-formed XML with the wrong
    // root tag, and the root tag is matched by letter case.
    const Case cases[] = {
        { "no file", "UMissing", nullptr, "Missing" },
        { "not XML", "UBroken", "preset", "Broken" },
        { "a state document", "IPack/State", "<Quillfen.Plinkmoor_State v=\"1\"/>", "State" },
        { "root tag in other letter case", "UCase", "<quillfen.plinkmoor_preset/>", "Case" },
        { "a pack key without a pack", "INoSlash", nullptr, "INoSlash" },
    };

    // Gives the failing loads a known key to leave untouched. The recorder is created afterwards,
    // so this call's own events do not count against the cases.
    library().setLoadedPreset ("UBefore");
    LibraryRecorder recorder (library());
    for (const auto& c : cases)
    {
        if (c.text != nullptr)
            writePresetText (c.key, c.text);

        // The address identifies the live state object, so an unchanged address after the calls
        // shows that no other state was swapped in.
        const auto* live = &render.live();
        library().loadPreset (c.key);
        library().preloadPreset (c.key);

        const auto popups = takePopups();
        // One popup comes from loadPreset and one from preloadPreset. The assertion also stops the
        // test before a wrong count is taken for granted.
        ASSERT_EQ (popups.size(), 2u) << c.name;
        for (const auto& popup : popups)
        {
            EXPECT_EQ (popup.type, QFPopupType::failedToLoadPreset) << c.name;
            EXPECT_EQ (popup.text, c.shownName) << c.name;
        }
        EXPECT_EQ (&render.live(), live) << c.name;
        EXPECT_EQ (library().getLoadedPreset(), "UBefore") << c.name;
        EXPECT_EQ (library().getPreloadedPreset(), "") << c.name;
        EXPECT_TRUE (recorder.take().empty()) << c.name;
    }
}

TEST_F (LibraryFixture, ANewerPresetIsRefusedAndLeavesTheLoadedKeyAndTags)
{
    writePreset ("UOld", { 1, 2, 3 });
    library().loadPreset ("UOld");
    const auto file = writePreset ("UNewer", { 9, 9, 9 });
    // Reads the valid preset back and changes just its version attribute, so the refusal can be
    // put down to v being 2 and not to some other difference from UOld, which loads.
    auto newer = QFLibraryDocument::read (file);
    newer->setAttribute ("v", 2);
    newer->writeTo (file);

    LibraryRecorder recorder (library());
    const auto* live = &render.live();
    library().loadPreset ("UNewer");

    const auto popups = takePopups();
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].type, QFPopupType::savedWithNewerVersion);
    EXPECT_EQ (&render.live(), live);
    EXPECT_EQ (library().getLoadedPreset(), "UOld");
    // The tags must still be 1, 2, 3: a 9 here would mean that the refused file's tags were taken
    // over before its version was checked.
    EXPECT_EQ (library().getLoadedPresetTags(), (Tags { 1, 2, 3 }));
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (LibraryFixture, SetLoadedPresetRecordsWithoutLoading)
{
    writePreset ("UTagged", { 1, 2, 3 });
    // Tags out of range wrap to eight bits instead of being clamped: 300 - 256 = 44, and -1
    // becomes 255. The absent t2 reads as 0.
    writePresetText ("ULow", "<Quillfen.Plinkmoor_Preset t0=\"300\" t1=\"-1\"/>");
    addPack ("Pack", { "UTagged" });
    LibraryRecorder recorder (library());
    const auto* live = &render.live();

    struct Step
    {
        const char* key;
        Events events;
        Tags tags;
        int packIndex;
    };
    // The steps run in order and each builds on the key left by the one before, so reordering them
    // changes the expected events. Repeating UTagged is silent, and the empty key clears the tags
    // and the pack index. A key without a file is still recorded, with zero tags and no popup
    // checked here.
    const Step steps[] = {
        { "UTagged", { "loaded UTagged", "current" }, { 1, 2, 3 }, 0 },
        { "UTagged", {}, { 1, 2, 3 }, 0 },
        { "", { "loaded ", "current" }, { 0, 0, 0 }, -1 },
        { "UMissing", { "loaded UMissing", "current" }, { 0, 0, 0 }, -1 },
        { "ULow", { "loaded ULow", "current" }, { 44, 255, 0 }, -1 },
    };
    for (const auto& s : steps)
    {
        library().setLoadedPreset (s.key);
        EXPECT_EQ (recorder.take(), s.events) << s.key;
        EXPECT_EQ (library().getLoadedPreset(), s.key);
        EXPECT_EQ (library().getLoadedPresetTags(), s.tags) << s.key;
        EXPECT_EQ (library().getLoadedPresetPackIndex(), s.packIndex) << s.key;
    }
    // After five changes of the recorded key, the live state must still be the same object, which
    // is what separates this call from loadPreset.
    EXPECT_EQ (&render.live(), live);
}

TEST_F (LibraryFixture, SavePresetWritesTagsAndMovesAUserPresetIntoItsPack)
{
    addPack ("A", { "UMine" });
    addPack ("B", {});
    LibraryRecorder recorder (library());

    // Pack index 1 is B, so the save has to take the key out of A as well as add it to B. Here
    // "current" comes before "loaded", the reverse of the order in loadPreset.
    ASSERT_TRUE (library().savePreset ("UMine", { 1, 2, 3 }, 1));
    EXPECT_EQ (recorder.take(), (Events { "current", "loaded UMine" }));
    EXPECT_EQ (library().packs[0].presets.count ("UMine"), 0u);
    EXPECT_EQ (library().packs[1].presets.count ("UMine"), 1u);
    EXPECT_EQ (library().userPresets.count ("UMine"), 1u);
    EXPECT_EQ (library().getLoadedPresetPackIndex(), 1);
    // Cuts the index text down to the part between B's opening tag and the next closing tag, so
    // the key cannot be matched inside another pack.
    EXPECT_TRUE (readIndex()
                     .fromFirstOccurrenceOf ("<Pack name=\"B\"", false, false)
                     .upToFirstOccurrenceOf ("</Pack>", false, false)
                     .contains ("<P>UMine</P>"));

    const auto saved = QFLibraryDocument::read (library().getPresetFile ("UMine"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "Quillfen.Plinkmoor_Preset");
    EXPECT_EQ (saved->getStringAttribute ("t0") + saved->getStringAttribute ("t1") + saved->getStringAttribute ("t2"),
               "123");
    EXPECT_FALSE (saved->hasAttribute ("preset"));

    // Without a pack index it stays where it is, and the index is not written.
    library().getIndexFile().deleteFile();
    // With the index file deleted just before, any write of the index would bring it back and show
    // up in the check below.
    ASSERT_TRUE (library().savePreset ("UMine", { 4, 0, 0 }, -1));
    EXPECT_EQ (recorder.take(), (Events { "current", "loaded UMine" }));
    EXPECT_EQ (library().packs[1].presets.count ("UMine"), 1u);
    // The index passed to the save is what gets recorded: UMine is still in pack 1, yet the loaded
    // pack index becomes -1.
    EXPECT_EQ (library().getLoadedPresetPackIndex(), -1);
    // Index saves can finish after the call that caused them, so the absence of the file proves
    // something only once pending saves are done.
    waitForIndexSaves();
    EXPECT_FALSE (library().getIndexFile().exists());

    // A pack key changes no set; an index outside the packs counts as none.
    ASSERT_TRUE (library().savePreset ("IB/Factory", {}, 7));
    // There are two packs, so 7 is out of range. The counts stay at one because the only member of
    // both sets is still UMine, while the preset file itself is written.
    EXPECT_EQ (library().userPresets.size(), 1u);
    EXPECT_EQ (library().packs[1].presets.size(), 1u);
    EXPECT_TRUE (library().getPresetFile ("IB/Factory").existsAsFile());

    EXPECT_FALSE (library().savePreset ("", {}, -1));
}

TEST_F (LibraryFixture, SavingUnderAKeyInOtherLetterCaseOverwritesTheStoredPreset)
{
    writePreset ("UBass", { 1, 0, 0 });
    // The preset was written straight to disk, so the library has to read its content before it
    // can know the stored spelling UBass.
    library().loadContent();

    ASSERT_TRUE (library().savePreset ("Ubass", { 2, 0, 0 }, -1));
    // The stored spelling wins over the one passed in. The file count below would be 2 on a file
    // system that tells letter case apart if the save had used "Ubass" as the file name.
    EXPECT_EQ (library().getLoadedPreset(), "UBass");
    EXPECT_EQ (library().getUserPresetFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
    // Clearing the key first makes the next call a real change, so the tags have to come from the
    // file again and not from what the save left in memory.
    library().setLoadedPreset ({});
    library().setLoadedPreset ("UBASS");
    EXPECT_EQ (library().getLoadedPresetTags(), (Tags { 2, 0, 0 }));
}

TEST_F (LibraryFixture, RenameRefusalsTouchNothing)
{
    for (const auto* key : { "UAlpha", "UBeta", "IPack/One", "IPack/Two", "IPack/Stray" })
        writePreset (key);
    // Packs are added after loadContent, so IPack/Stray exists as a file but belongs to no pack.
    // It must still block a rename onto its key.
    library().loadContent();
    addPack ("Pack", { "IPack/One", "IPack/Two" });
    library().favorites = { "UAlpha" };
    // A file where the folder of a new pack would have to be made.
    library().getImportedPresetFolder().getChildFile ("Blocked").create();
    // A save still under way could change the folder after the snapshot is taken and look like
    // damage done by a rename.
    waitForIndexSaves();

    struct Case
    {
        const char* oldKey;
        const char* newKey;
        QFPopupType popup;
        const char* text;
    };
    // The popup text depends on the failure. A taken target shows the new key without its first
    // letter, so "IPack/Two" gives "Pack/Two"; a failed save shows the old key's display name, so
    // "IPack/One" gives "One". Targets are compared without regard to letter case, so even a
    // rename that only changes case, UAlpha to UALPHA, is refused. Unsafe keys fail on either
    // side.
    const Case cases[] = {
        { "UAlpha", "UBeta", QFPopupType::presetAlreadyExists, "Beta" },
        { "UAlpha", "Ubeta", QFPopupType::presetAlreadyExists, "beta" },
        { "UAlpha", "UAlpha", QFPopupType::presetAlreadyExists, "Alpha" },
        { "UAlpha", "UALPHA", QFPopupType::presetAlreadyExists, "ALPHA" },
        { "IPack/One", "IPack/Two", QFPopupType::presetAlreadyExists, "Pack/Two" },
        { "IPack/One", "IPack/two", QFPopupType::presetAlreadyExists, "Pack/two" },
        { "IPack/One", "IPack/Stray", QFPopupType::presetAlreadyExists, "Pack/Stray" },
        { "UMissing", "UNew", QFPopupType::failedToSavePreset, "Missing" },
        { "IPack/One", "IBlocked/One", QFPopupType::failedToSavePreset, "One" },
        { "UAlpha", "U../Escaped", QFPopupType::failedToSavePreset, "Alpha" },
        { "U../Beta", "UGamma", QFPopupType::failedToSavePreset, "../Beta" },
    };

    const auto before = snapshotOf (applicationDataFolder());
    for (const auto& c : cases)
    {
        const juce::String description = juce::String (c.oldKey) + " -> " + c.newKey;
        EXPECT_FALSE (library().renamePreset (c.oldKey, c.newKey)) << description;
        const auto popups = takePopups();
        ASSERT_EQ (popups.size(), 1u) << description;
        EXPECT_EQ (popups[0].type, c.popup) << description;
        EXPECT_EQ (popups[0].text, c.text) << description;
    }
    // Index saves may still be pending, and one caused by a refused rename has to land before the
    // folders are compared.
    waitForIndexSaves();
    EXPECT_EQ (snapshotOf (applicationDataFolder()), before);
    EXPECT_EQ (library().userPresets.size(), 2u);
    EXPECT_EQ (library().packs[0].presets.size(), 2u);
    EXPECT_EQ (library().favorites.count ("UAlpha"), 1u);
}

TEST_F (LibraryFixture, RenameFollowsTheKeyEverywhere)
{
    for (const auto* key : { "UAlpha", "IPack/One" })
        writePreset (key);
    library().loadContent();
    addPack ("Pack", { "IPack/One", "UAlpha" });
    library().favorites = { "UAlpha" };
    // UAlpha is now a user preset, a favourite, a pack member, the loaded key and the preloaded
    // key at once, so a single rename has to update all five places.
    library().setLoadedPreset ("UAlpha");
    library().preloadPreset ("UAlpha");
    LibraryRecorder recorder (library());

    ASSERT_TRUE (library().renamePreset ("UAlpha", "UGamma"));
    // Only the loaded key is announced. The preloaded key follows too, but without a "preloaded"
    // event.
    EXPECT_EQ (recorder.take(), (Events { "loaded UGamma" }));
    EXPECT_EQ (library().getLoadedPreset(), "UGamma");
    EXPECT_EQ (library().getPreloadedPreset(), "UGamma");
    EXPECT_FALSE (library().getPresetFile ("UAlpha").exists());
    EXPECT_TRUE (library().getPresetFile ("UGamma").existsAsFile());
    EXPECT_EQ (library().userPresets, (QFKeySet { "UGamma" }));
    EXPECT_EQ (library().favorites, (QFKeySet { "UGamma" }));
    EXPECT_EQ (library().packs[0].presets, (QFKeySet { "IPack/One", "UGamma" }));
    const auto index = readIndex();
    EXPECT_TRUE (index.contains ("<F>UGamma</F>"));
    EXPECT_TRUE (index.contains ("<P>UGamma</P>"));

    // This key is neither loaded nor preloaded, so the rename is silent. Being a pack key, it must
    // also not turn up among the user presets under its new name.
    ASSERT_TRUE (library().renamePreset ("IPack/One", "IPack/Uno"));
    EXPECT_TRUE (recorder.take().empty());
    EXPECT_EQ (library().packs[0].presets, (QFKeySet { "IPack/Uno", "UGamma" }));
    EXPECT_EQ (library().userPresets, (QFKeySet { "UGamma" }));
    EXPECT_TRUE (library().getPresetFile ("IPack/Uno").existsAsFile());
}

TEST_F (LibraryFixture, DeletePresetRemovesTheFileAndTheKeys)
{
    for (const auto* key : { "UOne", "UTwo" })
        writePreset (key);
    library().loadContent();
    addPack ("Pack", { "UOne", "UTwo" });
    library().favorites = { "UOne", "UTwo" };
    LibraryRecorder recorder (library());

    // With these flags the key leaves every set, the pack included, and the index is written
    // again. That write still lists UTwo as a favourite, which the second half relies on.
    library().deletePreset ("UOne", false, true);
    EXPECT_FALSE (library().getPresetFile ("UOne").exists());
    EXPECT_EQ (library().userPresets, (QFKeySet { "UTwo" }));
    EXPECT_EQ (library().favorites, (QFKeySet { "UTwo" }));
    EXPECT_EQ (library().packs[0].presets, (QFKeySet { "UTwo" }));
    EXPECT_FALSE (readIndex().contains ("UOne"));

    library().deletePreset ("UTwo", true, false);
    EXPECT_TRUE (library().userPresets.empty());
    EXPECT_TRUE (library().favorites.empty());
    // With the flags the other way round, the key leaves the user presets and favourites but stays
    // in its pack. The index is not written either, so the file still names UTwo as a favourite
    // although the set in memory is empty.
    EXPECT_EQ (library().packs[0].presets, (QFKeySet { "UTwo" }));
    EXPECT_TRUE (readIndex().contains ("<F>UTwo</F>"));
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (LibraryFixture, PreloadShowsEachLayersGroupAndSounds)
{
    auto& groups = manager().getGroupManager();
    juce::XmlElement group ("Quillfen.Plinkmoor_Group");
    groups.getGroupFile ("GStrings").getParentDirectory().createDirectory();
    // The same element is written twice, so the order matters: GPads is saved before the sound is
    // added and stays empty, while GStrings is saved afterwards and holds strings.wav.
    group.writeTo (groups.getGroupFile ("GPads"));
    group.createNewChildElement ("S")->setAttribute ("f0", "strings.wav");
    group.writeTo (groups.getGroupFile ("GStrings"));
    groups.refreshGroupList();

    // Each layer covers one case. The first has no Sounds element and takes its group's sounds;
    // the second has its own, which replace the group's and mark it as edited; the third has an
    // empty Sounds element, which means no sounds even though GStrings has one; the fourth names a
    // group that does not exist.
    writePresetText (
        "UFull",
        "<Quillfen.Plinkmoor_Preset g0=\"GStrings\" g1=\"GPads\" g2=\"GStrings\" g3=\"GUnknown\" t0=\"5\" t2=\"130\">"
        "<Layers><L/><L><Sounds><S f0=\"own.wav\"/></Sounds></L><L><Sounds/></L><L/></Layers>"
        "</Quillfen.Plinkmoor_Preset>");
    LibraryRecorder recorder (library());
    library().preloadPreset ("UFull");

    EXPECT_EQ (recorder.take(), (Events { "preloaded UFull" }));
    EXPECT_EQ (library().getPreloadedPresetTags(), (Tags { 5, 0, 130 }));
    EXPECT_EQ (library().preloadedGroupIds, (std::array<juce::String, 4> { "GStrings", "GPads", "GStrings", "" }));
    EXPECT_EQ (library().preloadedGroupEdited, (std::array<bool, 4> { false, true, false, false }));
    const auto& sounds = library().preloadedSounds;
    ASSERT_NE (sounds[0], nullptr);
    EXPECT_EQ (sounds[0]->getChildElement (0)->getStringAttribute ("f0"), "strings.wav");
    ASSERT_NE (sounds[1], nullptr);
    EXPECT_EQ (sounds[1]->getChildElement (0)->getStringAttribute ("f0"), "own.wav");
    EXPECT_EQ (sounds[2], nullptr);
    EXPECT_EQ (sounds[3], nullptr);

    // Group names are returned as the file has them, so GUnknown appears here although the preload
    // above turned it into an empty id. A missing preset gives four empty names.
    EXPECT_EQ (library().getPresetGroupNames ("UFull"),
               (std::array<juce::String, 4> { "GStrings", "GPads", "GStrings", "GUnknown" }));
    EXPECT_EQ (library().getPresetGroupNames ("UMissing"), (std::array<juce::String, 4> {}));

    // Without layers every layer is empty, also where a group exists.
    writePreset ("UBare", {}, { "GStrings", "", "", "" });
    library().preloadPreset ("UBare");
    EXPECT_EQ (library().preloadedGroupIds[0], "GStrings");
    for (const auto& layerSounds : library().preloadedSounds)
        EXPECT_EQ (layerSounds, nullptr);
}

TEST_F (LibraryFixture, TagsAreRewrittenInTheFileAndFollowed)
{
    writePreset ("UMine", { 1, 0, 0 });
    library().setLoadedPreset ("UMine");
    library().preloadPreset ("UMine");
    LibraryRecorder recorder (library());

    // The preset is both loaded and preloaded, and both copies of its tags change, but only the
    // preloaded one is announced.
    ASSERT_TRUE (library().setTagsForPreset ("UMine", { 7, 8, 129 }));
    EXPECT_EQ (recorder.take(), (Events { "preloaded UMine" }));
    EXPECT_EQ (library().getPreloadedPresetTags(), (Tags { 7, 8, 129 }));
    EXPECT_EQ (library().getLoadedPresetTags(), (Tags { 7, 8, 129 }));
    // Clearing and setting the key again makes the library read the tags from the file, which
    // shows that they were written and not just changed in memory.
    library().setLoadedPreset ({});
    library().setLoadedPreset ("UMine");
    EXPECT_EQ (library().getLoadedPresetTags(), (Tags { 7, 8, 129 }));

    EXPECT_FALSE (library().setTagsForPreset ("UMissing", { 1, 1, 1 }));
    EXPECT_FALSE (library().getPresetFile ("UMissing").exists());
}

TEST_F (LibraryFixture, FavouritesAndFilterSettersNotifyOnChangeOnly)
{
    LibraryRecorder recorder (library());
    library().setFavorite ("UOne", true);
    library().setFavorite ("UOne", true);
    EXPECT_EQ (recorder.take(), (Events { "favourites" }));
    EXPECT_TRUE (readIndex().contains ("<F>UOne</F>"));
    // Favourites match without regard to letter case, so UONE removes the stored UOne, and the
    // removal counts as a change.
    library().setFavorite ("UONE", false);
    EXPECT_EQ (recorder.take(), (Events { "favourites" }));
    EXPECT_FALSE (readIndex().contains ("UOne"));

    library().setPresetFilterWildcard ("pad");
    library().setPresetFilterWildcard ("pad");
    library().setPresetFilterTags ({ 1, 0, 0 });
    library().setPresetFilterTags ({ 1, 0, 0 });
    library().setPresetFilterCategory (130);
    library().setPresetFilterCategory (130);
    library().setBrowserFolder (QFLibraryManager::FolderId::favourites);
    library().setBrowserFolder (QFLibraryManager::FolderId::favourites);
    library().setSelectedPackIndex (2);
    // No packs were added, so the selection accepts an index without checking it against the pack
    // list, and the repeat is still recognised as no change.
    library().setSelectedPackIndex (2);
    library().cachedPackUpdated();
    // Each setter was called twice with the same value but appears once. The final "current" comes
    // from cachedPackUpdated, which is called once and reports without any value having changed.
    EXPECT_EQ (recorder.take(), (Events { "filter", "filter", "filter", "folder", "selected", "current" }));
}

TEST_F (LibraryFixture, LookupsByKey)
{
    addPack ("One", { "IOne/Lead", "UShared" });
    addPack ("Two", { "ITwo/Bright Lead", "ITwo/Lead", "UShared" });
    // UShared is in both packs, and the lower index wins. The next lookup shows that keys match in
    // any letter case.
    EXPECT_EQ (library().getPackIndexOfPreset ("UShared"), 0);
    EXPECT_EQ (library().getPackIndexOfPreset ("ITWO/LEAD"), 1);
    EXPECT_EQ (library().getPackIndexOfPreset ("UNowhere"), -1);

    // The whole name after the pack has to match, so "Bright Lead" is no hit for "Lead", and of
    // the two packs holding a Lead the first is returned. Unlike the key lookup above, letter case
    // counts, and UShared is not found because it is a user key.
    EXPECT_EQ (library().findImportedPresetId ("Lead"), "IOne/Lead");
    EXPECT_EQ (library().findImportedPresetId ("Bright Lead"), "ITwo/Bright Lead");
    EXPECT_EQ (library().findImportedPresetId ("lead"), "");
    EXPECT_EQ (library().findImportedPresetId ("Shared"), "");

    EXPECT_EQ (QFLibraryManager::getPresetName ("IPack/Name/More"), "Name/More");
    EXPECT_EQ (library().getPresetFile ("IPack/Name"),
               library().getImportedPresetFolder().getChildFile ("Pack").getChildFile ("Name.pmset"));
    EXPECT_EQ (library().getPresetFile ("UName"), library().getUserPresetFolder().getChildFile ("Name.pmset"));
}

TEST_F (LibraryFixture, PreviewAuditionsAPresetAndTheEmptyKeyStopsIt)
{
    writePreset ("UPreview");
    library().setLoadedPreset ("UBefore");

    library().previewPreset ("UPreview", 1);
    auto* preview = render.model().getPreviewState();
    ASSERT_NE (preview, nullptr);
    // Auditioning with layer 1 leaves just that layer enabled in the preview state, whatever the
    // preset itself says about the others.
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (preview->getLayer (layer).enabled.getStoredTyped(), layer == 1) << layer;

    // A key that cannot be read leaves the running preview in place and raises no popup, unlike
    // loadPreset and preloadPreset.
    library().previewPreset ("UMissing", 4);
    EXPECT_EQ (render.model().getPreviewState(), preview);
    EXPECT_TRUE (takePopups().empty());

    library().previewPreset ({}, 0);
    EXPECT_EQ (render.model().getPreviewState(), nullptr);
    // A preview never counts as loading: neither starting nor stopping it may touch the loaded or
    // the preloaded key.
    EXPECT_EQ (library().getLoadedPreset(), "UBefore");
    EXPECT_EQ (library().getPreloadedPreset(), "");
}

TEST_F (LibraryFixture, RandomGroupsComeFromPresetsSharingTheLoadedTags)
{
    SwapCounter swaps (manager());
    auto& groups = manager().getGroupManager();

    // No tags and no groups: nothing to draw from.
    library().randomizeGroups (0);
    // When there is no group to draw, the call returns without announcing a swap, so listeners do
    // not refresh for nothing.
    EXPECT_TRUE (swaps.events.empty());

    // Tagged: only presets sharing a tag offer their groups, and only groups that exist.
    groups.getGroupsFolder().createDirectory();
    for (const auto* key : { "GShared", "GOther" })
        juce::XmlElement ("Quillfen.Plinkmoor_Group").writeTo (groups.getGroupFile (key));
    groups.refreshGroupList();
    // Three presets leave nothing to draw: ULoaded has the tag but no groups, UOtherTag has an
    // existing group but tag 6, and USharedTag shares tag 5, though in another slot, but names a
    // group that does not exist.
    writePreset ("ULoaded", { 5, 0, 0 });
    writePreset ("UOtherTag", { 6, 0, 0 }, { "GOther", "", "", "" });
    writePreset ("USharedTag", { 0, 5, 0 }, { "GMissing", "", "", "" });
    library().loadContent();
    library().setLoadedPreset ("ULoaded");
    library().randomizeGroups (0);
    EXPECT_TRUE (swaps.events.empty());

    // GShared becomes the only candidate, so the random draw has one possible result. The file is
    // rewritten without another loadContent, so the groups have to be read from it at the time of
    // the draw.
    writePreset ("USharedTag", { 0, 5, 0 }, { "GMissing", "GShared", "", "" });
    library().randomizeGroups (3);
    EXPECT_EQ (swaps.events, (Events { "about", "changed" }));
    // The argument counts layers from 1, so 3 fills the layer at index 2. The preset names GShared
    // for its second layer, which shows that a group can be drawn for a layer other than its own.
    EXPECT_EQ (groups.getGroupName (2), "GShared");

    // A disabled layer is left alone, but the swap is still announced.
    groups.setGroupName (2, {});
    // The state is fetched anew because the earlier swap may have replaced the object. The group
    // name was emptied first, so a GShared left from the last draw cannot be mistaken for a new
    // one.
    render.live().getLayer (2).enabled.setStoredTyped (false);
    swaps.events.clear();
    library().randomizeGroups (3);
    EXPECT_EQ (swaps.events, (Events { "about", "changed" }));
    EXPECT_EQ (groups.getGroupName (2), "");
}
