/*
 * Extracts entries to disk and checks where they land and what is left behind when extraction
 * fails. ExtractionFixture gives each case a scratch folder holding the archive and, two levels
 * down, the target folder; listing everything beside the archive then shows any stray file or
 * folder. Names come from CraftedZip, which can carry paths a normal writer would not produce,
 * while the damage tests write with ZipWriter and then alter the file. Both ways of extracting are
 * covered: into a folder under the entry's own path, and to one named file.
 */
#include "core/qfl/ZipReader.h"
#include "core/qfl/ZipWriter.h"
#include "support/CraftedZip.h"
#include "support/ScratchFolder.h"
#include "support/ZipTestData.h"

#include <gtest/gtest.h>

#include <filesystem>

using qfl::ZipReader;
using qfl::ZipWriter;
using namespace testsupport;

namespace
{
constexpr juce::int64 someTime = 1623760200000; // 2021-06-15 12:30:00 UTC

/** A scratch folder with the archive at its top and the extraction target two levels below, so
    that an entry climbing out of the target would land somewhere we can see. */
struct ExtractionFixture
{
    // Declared before target, whose initialiser uses it. Swapping the two would read a folder not
    // yet constructed.
    ScratchFolder scratch;
    juce::File target = scratch.getChildFile ("outer/target");

    // Also creates the parent folder "outer", so an untouched fixture lists as
    // "outer|outer/target".
    ExtractionFixture() { target.createDirectory(); }

    juce::File writeArchive (const std::vector<CraftedZip::Entry>& entries) const
    {
        return scratch.writeFile ("archive.zip", CraftedZip::build (entries));
    }

    /** Every path below the scratch folder but the archive's, joined by "|". */
    std::string everythingBesideTheArchive() const
    {
        auto paths = scratch.listEverything();
        paths.removeString ("archive.zip");
        return paths.joinIntoString ("|").toStdString();
    }
};

std::unique_ptr<ZipReader> openReader (const juce::File& archive)
{
    return std::make_unique<ZipReader> (new juce::FileInputStream (archive), true);
}
} // namespace

TEST (ZipExtraction, RefusesEveryEntryThatWouldLandOutsideTheFolder)
{
    ExtractionFixture fixture;
    // An absolute path that lies inside the scratch folder, so that a file written there would
    // show up in the listing.
    const auto absolute = fixture.scratch.getChildFile ("absolute.txt").getFullPathName().toStdString();

    // Covers climbing with either separator, absolute, drive, network and home paths, and names
    // that resolve to the target folder itself. In "a/./../b/../../climbed.txt" the steps into a
    // and b are each undone, and the last ".." leaves the target, which would put the file in
    // "outer".
    const std::vector<std::string> hostileNames = {
        "../climbed.txt",
        "a/../../climbed.txt",
        "a/./../b/../../climbed.txt",
        "..\\climbed.txt",
        "a\\..\\..\\climbed.txt",
        absolute,
        "/absolute.txt",
        "C:/drive.txt",
        "C:\\drive.txt",
        "c:drive.txt",
        "\\\\server\\share\\unc.txt",
        "\\rooted.txt",
        "~/home.txt",
        "",
        ".",
        "./",
        "a/..",
        "../",
    };

    std::vector<CraftedZip::Entry> entries;
    for (const auto& name : hostileNames)
        entries.push_back ({ name, "hostile" });
    auto reader = openReader (fixture.writeArchive (entries));
    ASSERT_EQ (reader->getNumEntries(), (int) hostileNames.size());

    for (int i = 0; i < reader->getNumEntries(); ++i)
    {
        const auto name = reader->getEntryName (i);
        const auto result = reader->uncompressEntry (i, fixture.target);
        EXPECT_TRUE (result.failed()) << hostileNames[(size_t) i];
        // The message quotes the name as the reader reports it, so the expected text is built from
        // getEntryName and not from the list above.
        EXPECT_EQ (result.getErrorMessage(), "Entry " + name + " is outside the target directory");
    }

    // A refusal must come before anything is created: not even the folder "a" of a climbing path
    // may appear.
    EXPECT_EQ (fixture.everythingBesideTheArchive(), "outer|outer/target");
    EXPECT_FALSE (juce::File ("/absolute.txt").exists());
}

TEST (ZipExtraction, EntriesLandAtTheirPathInsideTheFolder)
{
    ExtractionFixture fixture;
    struct Case
    {
        std::string name;
        const char* landsAt; // relative to the target; a folder when the name ends with "/"
    };
    // Dots in a name are no reason to refuse it: "a/../resolved.txt" steps back only as far as the
    // target and lands directly in it. A trailing slash marks a folder entry, which is written
    // without content.
    const std::vector<Case> cases = {
        { "plain.txt", "plain.txt" },
        { "./dotted/file.txt", "dotted/file.txt" },
        { "a/../resolved.txt", "resolved.txt" },
        { "win\\style\\file.txt", "win/style/file.txt" },
        { "only/a/folder/", "only/a/folder" },
    };

    std::vector<CraftedZip::Entry> entries;
    for (const auto& c : cases)
        entries.push_back ({ c.name, c.name.back() == '/' ? "" : "content of " + c.name });
    auto reader = openReader (fixture.writeArchive (entries));

    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto& c = cases[(size_t) i];
        SCOPED_TRACE (c.name);
        const auto result = reader->uncompressEntry (i, fixture.target);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto landed = fixture.target.getChildFile (c.landsAt);
        if (c.name.back() == '/')
        {
            EXPECT_TRUE (landed.isDirectory());
            EXPECT_EQ (landed.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
            continue;
        }
        EXPECT_EQ (landed.loadFileAsString(), juce::String ("content of " + c.name));
        // The extracted file takes the entry's time, not the time of extraction.
        EXPECT_EQ (landed.getLastModificationTime().toMilliseconds(), reader->getEntryTime (i));
    }
}

TEST (ZipExtraction, ExtractingOverAFileReplacesItsContent)
{
    ExtractionFixture fixture;
    auto reader = openReader (fixture.writeArchive ({ { "song.wav", "new bytes" } }));
    const auto existing = fixture.target.getChildFile ("song.wav");
    // Longer than the new content, so a write that failed to shorten the file would leave a
    // visible tail.
    existing.replaceWithText ("older and longer bytes");

    ASSERT_TRUE (reader->uncompressEntry (0, fixture.target).wasOk());
    EXPECT_EQ (existing.loadFileAsString(), "new bytes");

    const auto elsewhere = fixture.scratch.getChildFile ("elsewhere/renamed.bin");
    elsewhere.create();
    EXPECT_TRUE (reader->uncompressEntryToFile (0, elsewhere));
    EXPECT_EQ (elsewhere.loadFileAsString(), "new bytes");
    // Extracting to a named file ignores the entry's own path, and neither call may leave a helper
    // file in the target.
    EXPECT_EQ (fixture.target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

namespace
{
enum class Damage
{
    flippedDataByte, // the CRC no longer matches
    cutAfterOpening, // the file shrinks while the reader holds its directory
    cutBeforeOpening // the directory itself is gone
};

void damage (const juce::File& archive, Damage kind, juce::int64 dataOffset)
{
    if (kind == Damage::flippedDataByte)
    {
        juce::MemoryBlock bytes;
        archive.loadFileAsData (bytes);
        // An exclusive or with a nonzero value always changes the byte, so the damage cannot turn
        // out to be no damage.
        bytes[(size_t) dataOffset + 100] ^= 0x5a;
        archive.replaceWithData (bytes.getData(), bytes.getSize());
        return;
    }
    // Keeps the header, the name and at most 500 bytes of the entry's data. The directory stands
    // after the data, so it is lost as well.
    std::filesystem::resize_file (archive.getFullPathName().toStdString(), (std::uintmax_t) dataOffset + 500);
}
} // namespace

TEST (ZipExtraction, DamagedEntriesFailAndLeaveNoFile)
{
    const auto payload = randomBytes (60000, 7);
    const auto textPayload = textBytes (60000);
    const juce::String entryName = "pad.wav";
    // 30 header bytes and 7 for the name put the data at 37, so the flipped byte is at 137 and a
    // cut file is 537 bytes long.
    const auto dataOffset = 30 + entryName.length(); // the only entry's header is at offset 0

    for (const int level : { ZipWriter::storeLevel, 6 })
        for (const auto kind : { Damage::flippedDataByte, Damage::cutAfterOpening, Damage::cutBeforeOpening })
        {
            SCOPED_TRACE ("level " + juce::String (level) + ", damage " + juce::String ((int) kind));
            ExtractionFixture fixture;
            ZipWriter writer;
            // The stored entry gets random bytes and the deflated one text, so the checks run on
            // raw and on compressed data.
            writer.addEntry (streamOf (level == 0 ? payload : textPayload), level, entryName, someTime);
            const auto archive = fixture.scratch.getChildFile ("archive.zip");
            {
                // The inner scope closes the stream, so the whole archive is on disk before it is
                // damaged or opened.
                juce::FileOutputStream out (archive);
                ASSERT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
            }

            // The order matters: one kind of damage must strike after the reader has loaded the
            // directory, so that it still knows an entry whose data is gone. The other two must be
            // in place before it opens the file.
            if (kind != Damage::cutAfterOpening)
                damage (archive, kind, dataOffset);
            auto reader = openReader (archive);
            if (kind == Damage::cutAfterOpening)
                damage (archive, kind, dataOffset);

            // Stands in the way of the second extraction below, to show that a failed one does not
            // cost the user the file that was there before.
            const auto earlier = fixture.target.getChildFile ("kept.wav");
            earlier.replaceWithText ("an earlier file");

            EXPECT_TRUE (reader->uncompressEntry (0, fixture.target).failed());
            EXPECT_FALSE (reader->uncompressEntryToFile (0, earlier));
            EXPECT_FALSE (reader->uncompressEntryToFile (0, fixture.target.getChildFile ("new/fresh.wav")));

            EXPECT_EQ (earlier.loadFileAsString(), "an earlier file");
            // Nothing of the three attempts may remain: no partial "pad.wav", no temporary file,
            // and no folder "new" made for the third.
            EXPECT_EQ (fixture.everythingBesideTheArchive(), "outer|outer/target|outer/target/kept.wav");
        }
}
