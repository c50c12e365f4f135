/*
 * Checks that the parameter sets agree with the tables that describe them. Each set is compared
 * with its own table as a whole; then lookup by member pointer, by index and by a full walk are
 * held against one written-out list of names, so a renamed or reordered entry fails here.
 */
#include "model/QFLayerParameters.h"
#include "parameters/QFSoundParameters.h"
#include "support/ParameterTableChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (ParameterTable, TheLayerAndSoundSetsFollowTheirTables)
{
    parametertables::expectSetFollowsItsTable (QFSoundParameters());
    parametertables::expectSetFollowsItsTable (QFLayerParameters());
}

TEST (ParameterTable, FieldsAreFoundByTheirMemberAndWalkedInTableOrder)
{
    const auto& table = QFSoundParameters::table();
    EXPECT_STREQ (table.fieldOf (&QFSoundParameters::decay).declaration.name, "DECAY");
    EXPECT_STREQ (table.fieldOf (&QFSoundParameters::octave).declaration.name, "OCTAVE");
    EXPECT_STREQ (table.getDeclarations()[3].name, "FINE_TUNE");

    std::vector<std::string> walked;
    table.forEach ([&walked] (const auto& field) { walked.push_back (field.declaration.name); });
    std::vector<std::string> visited;
    // The index is only known at run time here, yet visit must hand over the same fields in the
    // same order as forEach.
    for (size_t index = 0; index < table.size; ++index)
        table.visit (index, [&visited] (const auto& field) { visited.push_back (field.declaration.name); });

    const std::vector<std::string> expected { "GLIDE",  "TRANSPOSE", "OCTAVE",  "FINE_TUNE",
                                              "ATTACK", "DECAY",     "SUSTAIN", "RELEASE" };
    EXPECT_EQ (walked, expected);
    EXPECT_EQ (visited, expected);
}
