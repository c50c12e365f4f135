/*
 * Sends the library keys that would lead out of its folders if joined to a path as they are, along
 * three routes: direct calls, the index file and the state a host restores. hostileKeys supplies
 * the same table to all three tests. The first test compares snapshots of the whole data folder
 * from before and after, with pending index writes finished both times. The other two check that
 * nothing read in leaves such a key recorded.
 */
#include "core/QFApplicationDataFolder.h"
#include "core/QFDocumentTypes.h"
#include "library/LibraryFixture.h"

using namespace librarytest;

namespace
{
/** Keys that would name a file outside their folder, with the file each would reach if it were
    joined to the folder as it is. */
struct HostileKey
{
    const char* name;
    juce::String key;
};

std::vector<HostileKey> hostileKeys (const juce::File& victimFolder)
{
    // The path stops at victim because the files waiting there add the preset extension to it. In
    // JUCE, getChildFile given an absolute path ignores the folder it is called on, so these keys
    // would land straight in victimFolder.
    const auto absolute = victimFolder.getChildFile ("victim").getFullPathName();
    return {
        { "parent of the user folder", "U../victim" },
        { "two levels up", "U../../victim" },
        { "parent of the pack folders", "I../victim" },
        { "out of a pack", "IPack/../../victim" },
        { "up from the pack folder", "IPack/../../../victim" },
        { "absolute after the pack prefix", "I" + absolute },
        { "absolute after the user prefix", "U" + absolute },
        { "drive", "UC:victim" },
        { "drive in a pack", "IC:/victim" },
        { "backslash parent", "U..\\victim" },
        { "backslash parent in a pack", "IPack\\..\\..\\victim" },
        { "bare dots", "U.." },
        { "empty pack", "I/victim" },
        { "control character", "Uvic\ttim" },
        { "user key with a folder", "USub/victim" },
        { "only the prefix", "U" },
        { "no prefix", "victim" },
    };
}
} // namespace

TEST_F (LibraryFixture, HostileKeysTouchNothing)
{
    // Files where each key would land if it were joined to its folder as it is.
    const auto& data = applicationDataFolder();
    const auto victimFolder = data.getChildFile ("Victims");
    // Real preset files wait where keys point, so that a key taken as it is would find something
    // to load, rename or delete instead of failing because nothing is there. USub/victim, for one,
    // would reach the last of them.
    const juce::File victims[] = {
        data.getChildFile ("Presets").getChildFile ("victim.pmset"),
        data.getChildFile ("victim.pmset"),
        library().getImportedPresetFolder().getChildFile ("victim.pmset"),
        victimFolder.getChildFile ("victim.pmset"),
        library().getUserPresetFolder().getChildFile ("Sub").getChildFile ("victim.pmset"),
    };
    juce::XmlElement preset (QFDocumentTypes::presetTypeId);
    // The same number as the filter category set below, so a mismatch there cannot be what makes
    // presetMatchesFilter return false.
    preset.setAttribute ("t0", 130);
    for (const auto& victim : victims)
    {
        victim.getParentDirectory().createDirectory();
        preset.writeTo (victim);
    }
    writePreset ("UTarget");
    library().loadContent();
    library().setLoadedPreset ("UTarget");
    library().setPresetFilterCategory (130);
    // A pending index write that landed after the snapshot would look like a change made by one of
    // the keys.
    waitForIndexSaves();

    const auto before = snapshotOf (data);
    for (const auto& hostile : hostileKeys (victimFolder))
    {
        const auto& key = hostile.key;
        EXPECT_EQ (library().getPresetFile (key), juce::File()) << hostile.name;

        // The address is compared, so even a reload that gave equal contents would show.
        const auto* live = &render.live();
        library().loadPreset (key);
        library().preloadPreset (key);
        library().previewPreset (key, 4);
        EXPECT_EQ (&render.live(), live) << hostile.name;
        EXPECT_EQ (render.model().getPreviewState(), nullptr) << hostile.name;
        EXPECT_FALSE (library().presetMatchesFilter (key)) << hostile.name;
        EXPECT_EQ (library().getPresetGroupNames (key), (std::array<juce::String, 4> {})) << hostile.name;

        EXPECT_FALSE (library().savePreset (key, { 1, 1, 1 }, -1)) << hostile.name;
        EXPECT_FALSE (library().setTagsForPreset (key, { 1, 1, 1 })) << hostile.name;
        // The hostile key is tried as the new name and then as the old one. UTarget and UFresh are
        // plain keys, so the refusal comes down to the hostile side.
        EXPECT_FALSE (library().renamePreset ("UTarget", key)) << hostile.name;
        EXPECT_FALSE (library().renamePreset (key, "UFresh")) << hostile.name;
        library().deletePreset (key, false, true);
        library().setFavorite (key, true);

        // A restored host state that names it records no preset.
        library().setLoadedPreset (key);
        EXPECT_EQ (library().getLoadedPreset(), "") << hostile.name;
        library().setLoadedPreset ("UTarget");
    }
    // Lets index writes caused by the loop reach the disk, as the comparison could miss them
    // otherwise.
    waitForIndexSaves();

    EXPECT_EQ (snapshotOf (data), before);
    EXPECT_TRUE (library().favorites.empty());
    EXPECT_EQ (library().userPresets, (QFKeySet { "UTarget" }));
    EXPECT_EQ (library().getLoadedPreset(), "UTarget");
    for (const auto& popup : takePopups())
        EXPECT_TRUE (popup.type == QFPopupType::failedToLoadPreset || popup.type == QFPopupType::failedToSavePreset)
            << (int) popup.type;
}

TEST_F (LibraryFixture, HostileKeysInTheIndexAreDropped)
{
    const auto& data = applicationDataFolder();
    data.getChildFile ("Presets").getChildFile ("victim.pmset").replaceWithText ("<Quillfen.Plinkmoor_Preset/>");
    writePreset ("IPack/Good");

    juce::XmlElement index ("Quillfen.Plinkmoor_PresetLibrary");
    auto* favourites = index.createNewChildElement ("Favorite");
    auto* pack = index.createNewChildElement ("Packs")->createNewChildElement ("Pack");
    pack->setAttribute ("name", "Pack");
    for (const auto& hostile : hostileKeys (data))
    {
        favourites->createNewChildElement ("F")->addTextElement (hostile.key);
        pack->createNewChildElement ("P")->addTextElement (hostile.key);
    }
    // The good key comes after the hostile ones, so it is kept only if each bad entry is skipped
    // by itself and reading goes on.
    favourites->createNewChildElement ("F")->addTextElement ("IPack/Good");
    pack->createNewChildElement ("P")->addTextElement ("IPack/Good");
    index.writeTo (library().getIndexFile());
    library().loadContent();

    EXPECT_EQ (library().favorites, (QFKeySet { "IPack/Good" }));
    ASSERT_EQ (library().packs.size(), 1u);
    EXPECT_EQ (library().packs[0].presets, (QFKeySet { "IPack/Good" }));
}

TEST_F (LibraryFixture, AHostileHostStateRecordsNoPreset)
{
    for (const auto& hostile : hostileKeys (applicationDataFolder()))
    {
        // Recorded anew in each round, so the empty key at the end must come from the restored
        // state and not from the round before.
        library().setLoadedPreset ("UBefore");
        juce::XmlElement state ("Quillfen.Plinkmoor_State");
        state.setAttribute ("preset", hostile.key);
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        render.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (library().getLoadedPreset(), "") << hostile.name;
    }
}
