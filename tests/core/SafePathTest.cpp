/*
 * Checks which names and relative paths may be joined to a folder, and which folders may be
 * deleted as the library's own. A refused join comes back as an empty juce::File, so the tests
 * compare with juce::File() instead of expecting an error. Symbolic links are made with the POSIX
 * symlink call, because a link can lie inside a folder by its path and lead out of it by its
 * target. The path tests stay in a ScratchFolder, while the ownership test also makes entries
 * under applicationDataFolder() and has to remove its link there itself.
 */
#include "core/qfl/SafePath.h"
#include "core/QFApplicationDataFolder.h"
#include "core/QFOwnedFolders.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
/** Names that would reach outside their folder if they were joined as they are. */
const char* const hostileNames[] = {
    "~",
    "~/x",
    "~nobody",
    "~nobody/x",
    "..",
    ".",
    "",
    "a/../..",
    "../x",
    "/tmp/x",
    "/",
    "a\\..\\..",
    "..\\x",
    "C:x",
    "x/y",
    "a\tb",
    "a\x7f"
    "b",
};
} // namespace

TEST (SafePath, HostileNamesAreNeverJoined)
{
    const testsupport::ScratchFolder scratch;
    for (const auto* name : hostileNames)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (qfl::SafePath::isSafeName (name));
        EXPECT_EQ (qfl::SafePath::join (scratch.getFolder(), name), juce::File());
    }
    // One character over the limit: 256 is refused here, and the next test accepts 255.
    EXPECT_EQ (qfl::SafePath::join (scratch.getFolder(), juce::String::repeatedString ("n", 256)), juce::File());
    // Without a folder there is nothing to stay inside, so even a plain name is refused.
    EXPECT_EQ (qfl::SafePath::join ({}, "x"), juce::File());
}

TEST (SafePath, PlainNamesJoinInsideTheFolder)
{
    const testsupport::ScratchFolder scratch;
    // These resemble refused names but are ordinary: the tilde is not in front, the dollar sign is
    // not expanded, and the dots belong to a longer name. The last entry holds raw UTF-8 bytes,
    // hence fromUTF8 below.
    for (const auto* name : { "Pack", "a~b", "$HOME", "..x", "x..", "Lead 2.pmset", "\xc3\xa9t\xc3\xa9" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (qfl::SafePath::join (scratch.getFolder(), juce::String::fromUTF8 (name)),
                   scratch.getChildFile (juce::String::fromUTF8 (name)));
    }
    EXPECT_NE (qfl::SafePath::join (scratch.getFolder(), juce::String::repeatedString ("n", 255)), juce::File());
}

TEST (SafePath, RelativePathsJoinPartByPart)
{
    const testsupport::ScratchFolder scratch;
    EXPECT_EQ (qfl::SafePath::joinRelative (scratch.getFolder(), "Pack/Lead.pmset"),
               scratch.getChildFile ("Pack/Lead.pmset"));
    // join refuses "x/y", but joinRelative splits at separators first, and a backslash counts as
    // one.
    EXPECT_EQ (qfl::SafePath::joinRelative (scratch.getFolder(), "Pack\\Lead.pmset"),
               scratch.getChildFile ("Pack/Lead.pmset"));
    EXPECT_EQ (qfl::SafePath::joinRelative (scratch.getFolder(), "Sub/"), scratch.getChildFile ("Sub"));
    // One refused part refuses the whole path. "Pack/.." would resolve to the folder itself, yet
    // it fails because ".." is not resolved, and "a//b" fails although the trailing slash of
    // "Sub/" is accepted.
    for (const auto* path : { "Pack/../../x", "~/x", "Pack/~", "/tmp/x", "", "a//b", "Pack/.." })
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (qfl::SafePath::joinRelative (scratch.getFolder(), path), juce::File());
    }
}

TEST (SafePath, LinksLeadingOutOfTheFolderAreOutside)
{
    const testsupport::ScratchFolder scratch;
    const auto folder = scratch.getChildFile ("Library");
    const auto outside = scratch.getChildFile ("Outside");
    folder.createDirectory();
    outside.createDirectory();
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          folder.getChildFile ("out").getFullPathName().toRawUTF8()),
               0);
    // "Real" is never created, so this link dangles. It is still accepted below, since the path it
    // points to lies in the folder.
    ASSERT_EQ (::symlink (folder.getChildFile ("Real").getFullPathName().toRawUTF8(),
                          folder.getChildFile ("in").getFullPathName().toRawUTF8()),
               0);

    EXPECT_EQ (qfl::SafePath::join (folder, "out"), juce::File());
    // The link is a parent here, not the last part, so every step of the path counts.
    EXPECT_EQ (qfl::SafePath::joinRelative (folder, "out/x.wav"), juce::File());
    EXPECT_NE (qfl::SafePath::join (folder, "in"), juce::File()); // a link that stays inside is fine
    EXPECT_FALSE (qfl::SafePath::isInside (folder, folder));
    EXPECT_TRUE (qfl::SafePath::isSameOrInside (folder, folder));
}

TEST (OwnedFolders, OnlyFoldersStrictlyInsideTheLibrarysOwnAreOwned)
{
    const testsupport::ScratchFolder scratch;
    const auto& data = applicationDataFolder();
    const auto sampleLibrary = scratch.getChildFile ("Samples");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    sampleLibrary.getChildFile ("Imported Samples/Pack").createDirectory();
    data.getChildFile ("Presets/Imported/Pack").createDirectory();
    const auto linkToHome = data.getChildFile ("Presets/Imported/home");
    // symlink fails if the name already exists, so a link left by an earlier run would stop the
    // test here.
    ASSERT_EQ (::symlink (home.getFullPathName().toRawUTF8(), linkToHome.getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        const char* name;
        juce::File folder;
        juce::File library;
        bool owned;
    };
    // The home folder is paired with its own parent as the library, which shows that lying inside
    // the given library is not enough. The last case repeats an owned folder and loses only the
    // library.
    const Case cases[] = {
        { "a pack's presets", data.getChildFile ("Presets/Imported/Pack"), sampleLibrary, true },
        { "a pack's samples", sampleLibrary.getChildFile ("Imported Samples/Pack"), sampleLibrary, true },
        { "the data folder itself", data, sampleLibrary, false },
        { "the sample library itself", sampleLibrary, sampleLibrary, false },
        { "a folder elsewhere", scratch.getChildFile ("Elsewhere"), sampleLibrary, false },
        { "the home folder", home, home.getParentDirectory(), false },
        { "a folder that holds the home folder", home.getParentDirectory(),
          home.getParentDirectory().getParentDirectory(), false },
        { "a link in the data folder to the home folder", linkToHome, sampleLibrary, false },
        { "no folder", juce::File(), sampleLibrary, false },
        { "a samples folder without a library", sampleLibrary.getChildFile ("Imported Samples/Pack"), juce::File(),
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (QFOwnedFolders::isOwned (c.folder, c.library), c.owned);
    }

    // The refusal must leave the link's target alone, so the home folder is checked right after
    // it.
    EXPECT_FALSE (QFOwnedFolders::deleteRecursively (linkToHome, sampleLibrary));
    EXPECT_TRUE (home.isDirectory());
    EXPECT_TRUE (QFOwnedFolders::deleteRecursively (data.getChildFile ("Presets/Imported/Pack"), sampleLibrary));
    EXPECT_FALSE (data.getChildFile ("Presets/Imported/Pack").exists());
    linkToHome.deleteFile();
}
