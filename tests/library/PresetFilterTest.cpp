#include "library/LibraryFixture.h"

using namespace librarytest;

TEST_F (LibraryFixture, FilterTable)
{
    writePreset ("UPad Warm", { 130, 5, 0 });
    writePreset ("UPad Cold", { 130, 7, 0 });
    writePreset ("UBass", { 5, 0, 0 });
    writePreset ("IUnderground/Bass", { 128, 0, 0 });
    writePreset ("IPack/Untagged");
    writePresetText ("UBroken", "not a preset");
    writePresetText ("UState", "<Quillfen.Plinkmoor_State t0=\"130\"/>");

    struct Case
    {
        const char* search;
        Tags tags;
        juce::uint8 category;
        std::vector<juce::String> matching;
    };
    // The presets each case is asked about, in this order.
    const std::vector<juce::String> keys {
        "UPad Warm", "UPad Cold", "UBass", "IUnderground/Bass", "IPack/Untagged", "UBroken", "UState", "UMissing",
    };
    const Case cases[] = {
        // No filter: every key, read or not.
        { "", { 0, 0, 0 }, 0, keys },
        // The search covers the whole key: the "U" prefix and the pack name count.
        { "u",
          { 0, 0, 0 },
          0,
          { "UPad Warm", "UPad Cold", "UBass", "IUnderground/Bass", "IPack/Untagged", "UBroken", "UState",
            "UMissing" } },
        { "under", { 0, 0, 0 }, 0, { "IUnderground/Bass" } },
        { "BASS", { 0, 0, 0 }, 0, { "UBass", "IUnderground/Bass" } },
        { "pad", { 0, 0, 0 }, 0, { "UPad Warm", "UPad Cold" } },
        { "pack/", { 0, 0, 0 }, 0, { "IPack/Untagged" } },
        // Category and tags: the category must be there, and one of the tags.
        { "", { 5, 0, 0 }, 130, { "UPad Warm" } },
        { "", { 0, 0, 0 }, 130, { "UPad Warm", "UPad Cold" } },
        { "", { 0, 5, 0 }, 0, { "UPad Warm", "UBass" } },
        { "", { 7, 5, 0 }, 0, { "UPad Warm", "UPad Cold", "UBass" } },
        { "", { 9, 0, 0 }, 0, {} },
        { "", { 0, 0, 0 }, 128, { "IUnderground/Bass" } },
        { "cold", { 5, 0, 0 }, 130, {} },
        { "warm", { 5, 0, 0 }, 130, { "UPad Warm" } },
    };

    for (const auto& c : cases)
    {
        library().setPresetFilterWildcard (c.search);
        library().setPresetFilterTags (c.tags);
        library().setPresetFilterCategory (c.category);

        std::vector<juce::String> matching;
        for (const auto& key : keys)
            if (library().presetMatchesFilter (key))
                matching.push_back (key);
        EXPECT_EQ (matching, c.matching) << "search \"" << c.search << "\", category " << (int) c.category << ", tags "
                                         << (int) c.tags[0] << " " << (int) c.tags[1];
    }
}

TEST_F (LibraryFixture, FilteringReadsOnlyTheRootElement)
{
    // A preset whose content after the root's start tag is broken still filters by its tags.
    writePresetText ("UHeadOnly", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- comment -->"
                                  "<Quillfen.Plinkmoor_Preset note=\"a &gt; b\" t0='131'><Layers><unclosed>");
    library().setPresetFilterCategory (131);
    EXPECT_TRUE (library().presetMatchesFilter ("UHeadOnly"));
    library().setPresetFilterCategory (132);
    EXPECT_FALSE (library().presetMatchesFilter ("UHeadOnly"));
}
