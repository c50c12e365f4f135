/*
 * Pins the strings that name document types and files, and the order of the note spelling table.
 * The expected values are spelled out, so a change to a constant shows up here.
 */
#include "core/QFDocumentTypes.h"

#include <gtest/gtest.h>

using namespace QFDocumentTypes;

TEST (DocumentTypes, RootTagsAreThePrefixAndSuffix)
{
    EXPECT_EQ (stateTypeId, "Quillfen.Plinkmoor_State");
    EXPECT_EQ (presetTypeId, "Quillfen.Plinkmoor_Preset");
    EXPECT_EQ (presetLibraryTypeId, "Quillfen.Plinkmoor_PresetLibrary");
    EXPECT_EQ (packTypeId, "Quillfen.Plinkmoor_Pack");
    EXPECT_EQ (groupTypeId, "Quillfen.Plinkmoor_Group");
    EXPECT_EQ (patternTypeId, "Quillfen.Plinkmoor_Pattern");
}

TEST (DocumentTypes, ExtensionsAndFileNamesAsPinned)
{
    struct Case
    {
        const juce::String* constant;
        const char* expected;
    };
    const Case cases[] = {
        { &packFileExtension, ".pmpack" },          { &groupArchiveExtension, ".pmgroup" },
        { &groupFileExtension, ".pmgrp" },          { &presetFileExtension, ".pmset" },
        { &patternFileExtension, ".pmpat" },        { &sampleArchiveExtension, ".pmsample" },
        { &sampleArchiveName, "samples.pmsample" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (*c.constant, c.expected);
}

TEST (DocumentTypes, NoteSpellingLookups)
{
    ASSERT_EQ (noteNameSpellings.size(), 23);

    struct Case
    {
        const char* name;
        int position; // -1: not in the table
    };
    // Positions 0 to 11 run from C to B, position 12 is the empty name and 13 to 22 hold the
    // flats. The gap at 12 puts each flat twelve places after its pitch class: "Bb" at 22 gives 22
    // % 12 = 10. Spellings such as "Cb" or "E#" are absent, so indexOf gives -1 and the pitch
    // class is not asked for.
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
