#include "core/QFDocumentTypes.h"

#include <gtest/gtest.h>

using namespace QFDocumentTypes;

TEST (DocumentTypes, RootTagsAreThePrefixAndSuffix)
{
    EXPECT_EQ (stateTypeId, "Quillfen.Plinkmoor_State");
    EXPECT_EQ (presetTypeId, "Quillfen.Plinkmoor_Preset");
    EXPECT_EQ (presetLibraryTypeId, "Quillfen.Plinkmoor_PresetLibrary");
    EXPECT_EQ (packTypeId, "Quillfen.Plinkmoor_Pack");
    EXPECT_TRUE (sampleArchiveName.endsWith (sampleArchiveExtension));
    for (const auto* extension : { &packFileExtension, &groupArchiveExtension, &groupFileExtension,
                                   &presetFileExtension, &patternFileExtension, &sampleArchiveExtension })
        EXPECT_TRUE (extension->startsWithChar ('.')) << *extension;
}

TEST (DocumentTypes, NoteSpellingLookups)
{
    ASSERT_EQ (noteNameSpellings.size(), 23);

    struct Case
    {
        const char* name;
        int position; // -1: not in the table
    };
    const Case cases[] = {
        { "C", 0 },   { "B", 11 },  { "Db", 13 }, { "Bb", 22 }, { "", 12 },
        { "Cb", -1 }, { "Fb", -1 }, { "E#", -1 }, { "B#", -1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (noteNameSpellings.indexOf (c.name), c.position) << c.name;
        if (c.position >= 0)
        {
            EXPECT_EQ (pitchClassOfSpelling (c.position), c.position % 12);
        }
    }
    EXPECT_EQ (pitchClassOfSpelling (22), 10);
    EXPECT_EQ (pitchClassOfSpelling (13), 1);
}
