// Archives we write must open in other zip tools, and theirs in ours. CI installs python3 and
// unzip; a missing tool fails these tests rather than skipping them.

#include "core/qfl/ZipReader.h"
#include "core/qfl/ZipWriter.h"
#include "support/CraftedZip.h"
#include "support/ExternalTool.h"
#include "support/ScratchFolder.h"
#include "support/ZipTestData.h"

#include <gtest/gtest.h>

using qfl::ZipReader;
using qfl::ZipWriter;
using namespace testsupport;

namespace
{
constexpr juce::int64 someTime = 1623760200000; // 2021-06-15 12:30:00 UTC

// One entry to be written by either side. The same list serves both directions, so each feature is
// tried with our writer and with Python's.
struct PeerEntry
{
    juce::String name;
    bool deflated;
    bool zip64; // only for archives the peer writes
    juce::MemoryBlock bytes;
};

std::vector<PeerEntry> peerEntries()
{
    // Mixes stored and deflated data, a name outside ASCII, forced zip64 records and an entry
    // without bytes. The name is split before its last "e" because that letter is a hex digit and
    // would be drawn into the escape before it.
    return {
        { "stored.bin", false, false, randomBytes (30000, 11) },
        { "deflated/notes.txt", true, false, textBytes (25000) },
        { juce::CharPointer_UTF8 ("s\xc3\xa4mples/Gr\xc3\xbc\xc3\x9f"
                                  "e.wav"),
          false, false, randomBytes (4096, 12) },
        { "zip64/forced.bin", false, true, randomBytes (5000, 13) },
        { "zip64/forced-deflated.txt", true, true, textBytes (9000) },
        { "empty.txt", false, false, {} },
    };
}

// Lists every entry as "name|method|size|crc|date time|utf8 flag" after checking all CRCs.
constexpr const char* listingScript = R"(
import sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit('bad entry: ' + bad)
    for i in z.infolist():
        data = z.read(i)
        print('%s|%d|%d|%08x|%04d-%02d-%02d %02d:%02d:%02d|%d'
              % ((i.filename, i.compress_type, len(data), zlib.crc32(data)) + i.date_time + (i.flag_bits >> 11 & 1,)))
)";

// Writes an archive: argv[2:] are groups of (name, deflated, zip64, source file).
constexpr const char* writingScript = R"(
import sys, zipfile
args = sys.argv[2:]
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, deflated, zip64, source in zip(args[0::4], args[1::4], args[2::4], args[3::4]):
        info = zipfile.ZipInfo(name, (2021, 6, 15, 12, 30, 0))
        info.compress_type = zipfile.ZIP_DEFLATED if deflated == '1' else zipfile.ZIP_STORED
        with open(source, 'rb') as f, z.open(info, 'w', force_zip64=(zip64 == '1')) as out:
            out.write(f.read())
)";

/** The listing script's line for an entry; the date and time are local, as zip stores them. */
juce::String listingLine (const juce::String& name, bool deflated, const void* data, size_t size, juce::Time time)
{
    // toHexString drops leading zeros, while the script prints eight digits. The padding makes
    // them agree, most plainly for the empty entry, whose CRC is 0 and must read "00000000".
    const auto crc = juce::String::toHexString ((int) CraftedZip::crc32 (data, size)).paddedLeft ('0', 8);
    // UTF-8 uses one byte per character only for ASCII, so a byte count above the character count
    // means the name needs the UTF-8 flag, bit 11 of the entry's flags.
    const auto isAscii = name.toStdString().size() == (size_t) name.length();
    // Zip's method numbers are 8 for deflate and 0 for stored. The order of the fields must match
    // the print statement in the listing script.
    return name + "|" + juce::String (deflated ? 8 : 0) + "|" + juce::String ((int) size) + "|" + crc + "|"
           + time.formatted ("%Y-%m-%d %H:%M:%S") + "|" + (isAscii ? "0" : "1");
}

juce::File writeOurArchive (const ScratchFolder& scratch, const std::vector<PeerEntry>& entries)
{
    ZipWriter writer;
    for (const auto& entry : entries)
        writer.addEntry (streamOf (entry.bytes), entry.deflated ? 9 : ZipWriter::storeLevel, entry.name, someTime);
    const auto archive = scratch.getChildFile ("ours.zip");
    juce::FileOutputStream out (archive);
    // The stream closes at the return, so the other tools see the complete file.
    EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    return archive;
}

juce::File writePeerArchive (const ScratchFolder& scratch, const std::vector<PeerEntry>& entries)
{
    const auto archive = scratch.getChildFile ("theirs.zip");
    // With "-c" Python puts that option itself in argv[0], so the archive path is argv[1] and the
    // groups start at argv[2].
    juce::StringArray arguments { "-c", writingScript, archive.getFullPathName() };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Source files are named by number, so an entry's folders and special characters reach
        // Python only as the name to store.
        const auto source = scratch.writeFile ("sources/" + juce::String ((int) i), entries[i].bytes);
        // Four arguments per entry, in the order in which the script slices them. Adding a field
        // here means changing the step of 4 there as well.
        arguments.addArray ({ entries[i].name, entries[i].deflated ? "1" : "0", entries[i].zip64 ? "1" : "0",
                              source.getFullPathName() });
    }
    const auto run = runTool ("python3", arguments);
    // An EXPECT because the function returns a value. The tool's output is attached, as it holds
    // the Python error.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return archive;
}
} // namespace

TEST (ZipPeers, ArchivesWeWriteOpenInPythonAndUnzip)
{
    PLINKMOOR_REQUIRE_TOOL ("python3");
    PLINKMOOR_REQUIRE_TOOL ("unzip");

    ScratchFolder scratch;
    const auto entries = peerEntries();
    const auto archive = writeOurArchive (scratch, entries);

    const auto listing = runTool ("python3", { "-c", listingScript, archive.getFullPathName() });
    // The script exits with an error when testzip finds a wrong CRC, so a zero exit code already
    // means that every entry could be decoded.
    ASSERT_EQ (listing.exitCode, 0) << listing.output;
    juce::StringArray expected;
    for (const auto& entry : entries)
        expected.add (listingLine (entry.name, entry.deflated, entry.bytes.getData(), entry.bytes.getSize(),
                                   juce::Time (someTime)));
    // Python lists entries in directory order, so this also checks that they were written in the
    // order in which they were added. The trim removes the line break after the last line.
    EXPECT_EQ (listing.output.trim().toStdString(), expected.joinIntoString ("\n").toStdString());

    // The -t option makes unzip test each entry's data against its CRC without extracting it.
    const auto test = runTool ("unzip", { "-t", archive.getFullPathName() });
    EXPECT_EQ (test.exitCode, 0) << test.output;
    EXPECT_TRUE (test.output.contains ("No errors detected")) << test.output;
}

TEST (ZipPeers, ArchivesPythonWritesOpenInOurs)
{
    PLINKMOOR_REQUIRE_TOOL ("python3");

    ScratchFolder scratch;
    const auto entries = peerEntries();
    const auto archive = writePeerArchive (scratch, entries);
    auto reader = std::make_unique<ZipReader> (new juce::FileInputStream (archive), true);
    ASSERT_EQ (reader->getNumEntries(), (int) entries.size());

    // Not created beforehand, so the extraction has to make this folder along with the folders
    // inside the entry names.
    const auto target = scratch.getChildFile ("extracted");
    for (int i = 0; i < (int) entries.size(); ++i)
    {
        const auto& entry = entries[(size_t) i];
        SCOPED_TRACE (entry.name);
        EXPECT_EQ (reader->getEntryName (i), entry.name);
        EXPECT_EQ (reader->getIndexOfFileName (entry.name.toUpperCase()), i);
        EXPECT_EQ (reader->getEntryTime (i), someTime);

        std::unique_ptr<juce::InputStream> stream (reader->createStreamForEntry (i));
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (readAll (*stream), entry.bytes);

        // The forced zip64 entry that is stored passes through here too, so its offset must allow
        // for the extra field behind the name in the local header.
        const auto range = reader->getStoredEntryRange (i);
        if (entry.deflated)
            EXPECT_TRUE (range.isEmpty());
        else
            EXPECT_EQ (readStoredRange (archive, range), entry.bytes);

        // An ASSERT, since after a failure the file read below would not exist.
        ASSERT_TRUE (reader->uncompressEntry (i, target).wasOk());
        juce::MemoryBlock extracted;
        target.getChildFile (entry.name).loadFileAsData (extracted);
        EXPECT_EQ (extracted, entry.bytes);
    }
}

TEST (ZipPeers, AnArchiveOfNoEntriesOpens)
{
    PLINKMOOR_REQUIRE_TOOL ("python3");

    ScratchFolder scratch;
    const auto archive = writePeerArchive (scratch, {});
    const auto* bytes = "PK\x05\x06";
    juce::MemoryBlock content;
    archive.loadFileAsData (content);
    // A zip without entries is just the end record, 22 bytes when it has no comment. This check
    // and the signature check below make sure that the peer really wrote that form before the
    // reader is tried on it.
    ASSERT_EQ (content.getSize(), 22u);
    ASSERT_EQ (std::memcmp (content.getData(), bytes, 4), 0);

    ZipReader reader (new juce::FileInputStream (archive), true);
    // Opening a valid empty archive and opening something that is no archive give the same answer,
    // no entries.
    EXPECT_EQ (reader.getNumEntries(), 0);
    EXPECT_EQ (reader.getIndexOfFileName ("anything"), -1);
}

TEST (ZipPeers, CraftedZip64ArchiveIsValidForPython)
{
    // The zip64 archive the reader tests are built on is read the same way by another tool.
    PLINKMOOR_REQUIRE_TOOL ("python3");

    ScratchFolder scratch;
    // Both entries are stored without compression, which is why false is passed for deflated in
    // the lines expected below.
    const std::vector<CraftedZip::Entry> entries = { { "a.bin", std::string (100, 'a') }, { "b.bin", "bee" } };
    const auto archive = scratch.writeFile ("crafted.zip", CraftedZip::build (entries, CraftedZip::Zip64::everywhere));
    const auto listing = runTool ("python3", { "-c", listingScript, archive.getFullPathName() });
    ASSERT_EQ (listing.exitCode, 0) << listing.output;

    // The crafted archive's entries carry 2021-06-15 12:30:00 as their local time.
    const juce::Time craftedTime (2021, 5, 15, 12, 30, 0, 0, true);
    // The month 5 above is June, since juce::Time counts months from 0. Its last argument takes
    // the fields as local time, which is also how listingLine formats them, so the result does not
    // depend on the machine's time zone.
    juce::StringArray expected;
    for (const auto& entry : entries)
        expected.add (listingLine (entry.name, false, entry.data.data(), entry.data.size(), craftedTime));
    EXPECT_EQ (listing.output.trim().toStdString(), expected.joinIntoString ("\n").toStdString());
}
