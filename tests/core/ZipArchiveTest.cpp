/*
 * Writes archives with ZipWriter, or crafts them byte by byte with CraftedZip, and checks what
 * ZipReader makes of them. Entries are queued on the writer first, and their data streams are made
 * only when writeToStream runs, which the progress and failure tests rely on. The reader then
 * answers by entry index with names, times, decoded streams and, for stored entries, the byte
 * range in the archive file that holds the data. Further tests feed the reader truncated, random
 * and damaged input and expect empty answers or a quiet failure.
 */
#include "core/qfl/ZipReader.h"
#include "core/qfl/ZipWriter.h"
#include "support/CraftedZip.h"
#include "support/ScratchFolder.h"
#include "support/ZipTestData.h"

#include <gtest/gtest.h>

using qfl::ZipReader;
using qfl::ZipWriter;
using namespace testsupport;

namespace
{
struct SourceEntry
{
    const char* path;       // UTF-8, as given to the writer
    // Differs from path only where the path has backslashes, which read back as slashes.
    const char* storedName; // UTF-8, as read back
    // 0 stores the bytes as they are, -1 asks for the default compression and 9 for the strongest.
    int level;
    juce::MemoryBlock bytes;
};

constexpr juce::int64 someTime = 1623760200000; // 2021-06-15 12:30:00 UTC

std::vector<SourceEntry> mixedEntries()
{
    // Other tests use these positions: the lookup expects index 0 for the kick and 4 for the
    // backslash path, and the forward-only test opens index 2 as a compressed entry. Add new
    // entries at the end. The name with umlauts is split into two literals because a hex escape
    // takes every hex digit after it, so "\xbc" followed directly by "be" would be read as one
    // escape.
    return {
        { "samples/kick.wav", "samples/kick.wav", 0, randomBytes (40000, 1) },
        { "Kl\xc3\xa4ng \xc3\xbc"
          "ber.wav",
          "Kl\xc3\xa4ng \xc3\xbc"
          "ber.wav",
          0, randomBytes (5000, 2) },
        { "notes/readme.txt", "notes/readme.txt", 9, textBytes (20000) },
        { "empty.bin", "empty.bin", 0, {} },
        { "win\\style\\path.bin", "win/style/path.bin", 0, randomBytes (1234, 3) },
        { "default-level.txt", "default-level.txt", -1, textBytes (7000) },
    };
}

juce::File writeArchive (const ScratchFolder& scratch, const std::vector<SourceEntry>& entries)
{
    // Use this once per scratch folder: the file name is fixed, and FileOutputStream appends to a
    // file that already exists.
    ZipWriter writer;
    for (const auto& entry : entries)
        writer.addEntry (streamOf (entry.bytes), entry.level, juce::String::fromUTF8 (entry.path), someTime);

    const auto archive = scratch.getChildFile ("archive.zip");
    juce::FileOutputStream out (archive);
    // An EXPECT, because ASSERT macros return without a value and do not compile in a function
    // that returns a File. The output stream is flushed and closed when it goes out of scope at
    // the return, before the caller opens the archive.
    EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    return archive;
}

std::unique_ptr<ZipReader> openReader (const juce::File& archive)
{
    return std::make_unique<ZipReader> (new juce::FileInputStream (archive), true);
}
} // namespace

TEST (ZipArchive, WrittenEntriesReadBackWholeAndStoredRangesReadInPlace)
{
    ScratchFolder scratch;
    const auto entries = mixedEntries();
    const auto archive = writeArchive (scratch, entries);
    auto reader = openReader (archive);

    // An ASSERT, since the loop below uses the same index for the list and the reader.
    ASSERT_EQ (reader->getNumEntries(), (int) entries.size());
    for (int i = 0; i < (int) entries.size(); ++i)
    {
        const auto& entry = entries[(size_t) i];
        SCOPED_TRACE (entry.storedName);
        EXPECT_EQ (reader->getEntryName (i), juce::String::fromUTF8 (entry.storedName));

        std::unique_ptr<juce::InputStream> stream (reader->createStreamForEntry (i));
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getTotalLength(), (juce::int64) entry.bytes.getSize());
        EXPECT_EQ (readAll (*stream), entry.bytes);

        const auto range = reader->getStoredEntryRange (i);
        // Bytes of a compressed entry cannot be used straight from the archive, so such an entry
        // must report an empty range. That keeps callers from reading deflated data as content.
        if (entry.level != ZipWriter::storeLevel)
        {
            EXPECT_TRUE (range.isEmpty());
            continue;
        }
        EXPECT_EQ (range.size, (juce::int64) entry.bytes.getSize());
        // The entry without data comes through here too: its range has size 0 but still an offset,
        // as a local header precedes every entry's data.
        EXPECT_GT (range.offset, 0);
        EXPECT_EQ (readStoredRange (archive, range), entry.bytes);
    }
}

TEST (ZipArchive, LookupIgnoresAsciiCaseAndReadsBackslashesAsSlashes)
{
    ScratchFolder scratch;
    auto reader = openReader (writeArchive (scratch, mixedEntries()));

    struct Case
    {
        const char* name;
        int index;
    };
    // A match needs the whole path. The bare file name, a path one letter short, the empty name
    // and a folder that has no entry of its own all give -1.
    const Case cases[] = {
        { "samples/kick.wav", 0 },
        { "SAMPLES/Kick.WAV", 0 },
        { "samples\\kick.wav", 0 },
        { "win/style/path.bin", 4 },
        { "WIN\\Style\\PATH.bin", 4 },
        { "kick.wav", -1 },
        { "samples/kick.wa", -1 },
        { "", -1 },
        { "notes/", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (reader->getIndexOfFileName (c.name), c.index) << c.name;
}

TEST (ZipArchive, FirstStoredEntryDataFollowsHeaderAndName)
{
    // A stored entry at local-header offset 0 with a 12-byte name and no extra field.
    ScratchFolder scratch;
    const auto bytes = randomBytes (777, 4);
    const auto archive = writeArchive (scratch, { { "abcdefgh.wav", "abcdefgh.wav", 0, bytes } });
    auto reader = openReader (archive);
    // The data starts after the 30 fixed bytes of the local header and the 12 bytes of the name,
    // 30 + 12 = 42.
    EXPECT_EQ (reader->getStoredEntryRange (0), (ZipReader::StoredEntryRange { 42, 777 }));
    // The archive has one entry, so 1 and -1 are the nearest indices outside it and must give an
    // empty range.
    EXPECT_TRUE (reader->getStoredEntryRange (1).isEmpty());
    EXPECT_TRUE (reader->getStoredEntryRange (-1).isEmpty());
}

TEST (ZipArchive, Zip64RecordsGiveTheTrueSizesAndOffsets)
{
    // Each entry has its own letter and length, so a wrong offset or size picks up data that
    // cannot pass for the expected bytes.
    const std::vector<CraftedZip::Entry> entries = {
        { "first.wav", std::string (3000, 'a') },
        { "sub/second.wav", std::string (10, 'b') },
        { "third.wav", std::string (70000, 'c') },
    };

    // The same entries are read in both forms and must give the same answers, whether sizes and
    // offsets stand in the ordinary fields or in the zip64 records.
    for (auto form : { CraftedZip::Zip64::none, CraftedZip::Zip64::everywhere })
    {
        SCOPED_TRACE (form == CraftedZip::Zip64::none ? "plain" : "zip64");
        ScratchFolder scratch;
        const auto archive = scratch.writeFile ("crafted.zip", CraftedZip::build (entries, form));
        auto reader = openReader (archive);

        ASSERT_EQ (reader->getNumEntries(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const auto& entry = entries[(size_t) i];
            const juce::MemoryBlock expected (entry.data.data(), entry.data.size());
            EXPECT_EQ (reader->getEntryName (i), juce::String (entry.name));

            std::unique_ptr<juce::InputStream> stream (reader->createStreamForEntry (i));
            ASSERT_NE (stream, nullptr);
            EXPECT_EQ (readAll (*stream), expected);

            const auto range = reader->getStoredEntryRange (i);
            EXPECT_EQ (range.size, (juce::int64) entry.data.size());
            // Reads the archive file directly at the reported range, which proves the offset
            // itself and not only the reader's own stream.
            EXPECT_EQ (readStoredRange (archive, range), expected);
        }
    }
}

TEST (ZipArchive, EntryStreamReadsForwardOnly)
{
    ScratchFolder scratch;
    auto reader = openReader (writeArchive (scratch, mixedEntries()));
    std::unique_ptr<juce::InputStream> stream (reader->createStreamForEntry (2));
    ASSERT_NE (stream, nullptr);

    // Asking for the current position is the one seek that succeeds. A refused seek must leave the
    // stream where it was, so the read below still starts at byte 0.
    EXPECT_TRUE (stream->setPosition (0));
    EXPECT_FALSE (stream->setPosition (10));
    EXPECT_EQ (stream->getPosition(), 0);
    EXPECT_FALSE (stream->isExhausted());

    char first[100];
    EXPECT_EQ (stream->read (first, 100), 100);
    EXPECT_EQ (stream->getPosition(), 100);
    EXPECT_TRUE (stream->setPosition (100));
    // Going back to the start is refused once bytes have been read. A caller that needs them again
    // has to create a new stream for the entry.
    EXPECT_FALSE (stream->setPosition (0));

    // Takes what is left after the first 100 bytes, so the end is reached by reading and not by
    // seeking.
    readAll (*stream);
    EXPECT_TRUE (stream->isExhausted());
    EXPECT_EQ (stream->getPosition(), stream->getTotalLength());
}

TEST (ZipArchive, WhatIsNotAnArchiveAnswersAsEmpty)
{
    ScratchFolder scratch;
    juce::MemoryBlock valid;
    writeArchive (scratch, mixedEntries()).loadFileAsData (valid);

    // The three cases are no bytes at all, bytes without any zip structure, and an archive without
    // its end. An end record without a comment is 22 bytes long, so taking off 30 also cuts into
    // what stands before it.
    const juce::MemoryBlock cases[] = {
        {}, randomBytes (5000, 5), juce::MemoryBlock (valid.getData(), valid.getSize() - 30), // end record cut off
    };
    for (const auto& bytes : cases)
    {
        ZipReader reader (new juce::MemoryInputStream (bytes, true), true);
        // Opening reports no error of its own. Callers notice a bad archive by its having no
        // entries, and each lookup must stay harmless for index 0 even then.
        EXPECT_EQ (reader.getNumEntries(), 0);
        EXPECT_EQ (reader.getEntryName (0), "");
        EXPECT_EQ (reader.getEntryTime (0), 0);
        EXPECT_EQ (reader.getIndexOfFileName ("samples/kick.wav"), -1);
        // The result is wrapped so that a stream returned by mistake would be deleted instead of
        // leaked.
        EXPECT_EQ (std::unique_ptr<juce::InputStream> (reader.createStreamForEntry (0)), nullptr);
        EXPECT_TRUE (reader.getStoredEntryRange (0).isEmpty());
    }
}

TEST (ZipArchive, EntryTimesKeepEvenSecondsOnly)
{
    ScratchFolder scratch;
    const juce::int64 times[] = { someTime, someTime + 1000, someTime + 1999, someTime + 2500 };
    // Zip stores seconds halved in five bits, so odd seconds and milliseconds are dropped and
    // never rounded up: 1999 ms after 12:30:00 reads back as 12:30:00, and 2500 ms after it as
    // 12:30:02.
    const juce::int64 expected[] = { someTime, someTime, someTime, someTime + 2000 };

    ZipWriter writer;
    for (int i = 0; i < 4; ++i)
        writer.addEntry (streamOf (randomBytes (10, i)), 0, "t" + juce::String (i), times[i]);

    const auto file = scratch.getFolder().getChildFile ("on-disk.txt");
    file.replaceWithText ("content");
    // addFile takes the time from the file on disk. Three seconds past someTime is odd and comes
    // back as two, in entry 4 below.
    file.setLastModificationTime (juce::Time (someTime + 3000));
    writer.addFile (file, 0, "from-file.txt");

    juce::MemoryOutputStream out;
    ASSERT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    ZipReader reader (new juce::MemoryInputStream (out.getMemoryBlock(), true), true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (reader.getEntryTime (i), expected[i]) << i;
    EXPECT_EQ (reader.getEntryTime (4), someTime + 2000);
}

TEST (ZipArchive, ProgressAdvancesOneEqualStepPerEntry)
{
    // Starts at a value outside the requested range, so the first entry can only see 0.0 if the
    // writer sets the start of the range before it makes that entry's stream.
    double progress = -1.0;
    std::vector<double> seenWhenEachEntryStarts;

    ZipWriter writer;
    for (int i = 0; i < 4; ++i)
        writer.addEntry (
            [&, i]
            {
                seenWhenEachEntryStarts.push_back (progress);
                return std::make_unique<juce::MemoryInputStream> (randomBytes (100, i), true);
            },
            0, "e" + juce::String (i), someTime);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (writer.writeToStream (out, &progress, { 0.0, 0.9 }));

    // The range 0.0 to 0.9 is split over four entries, 0.9 / 4 = 0.225 each, so entry 2 starts at
    // 0.45.
    const double expected[] = { 0.0, 0.225, 0.45, 0.675 };
    ASSERT_EQ (seenWhenEachEntryStarts.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (seenWhenEachEntryStarts[i], expected[i], 1e-12) << i;
    // Compared exactly: the end of the range must be reached as given, without the rounding error
    // of added steps.
    EXPECT_EQ (progress, 0.9);
}

TEST (ZipArchive, OfEntriesSharingAPathTheFirstIsWritten)
{
    // A pack whose icon and cover are one image adds that file twice.
    ZipWriter writer;
    // The three contents have different lengths, 64, 32 and 16 bytes, so the one that was kept can
    // be told from the one that was dropped.
    writer.addEntry (streamOf (randomBytes (64, 1)), 0, "image.png", someTime);
    writer.addEntry (streamOf (randomBytes (32, 2)), 0, "pack.qfx", someTime);
    writer.addEntry (streamOf (randomBytes (16, 3)), 0, "image.png", someTime);

    double progress = 0.0;
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writer.writeToStream (out, &progress, { 0.0, 1.0 }));
    // The dropped duplicate must not leave the progress short of its end.
    EXPECT_EQ (progress, 1.0);

    ZipReader reader (new juce::MemoryInputStream (out.getMemoryBlock(), true), true);
    ASSERT_EQ (reader.getNumEntries(), 2);
    EXPECT_EQ (reader.getEntryName (1), "pack.qfx");
    std::unique_ptr<juce::InputStream> image (reader.createStreamForEntry (0));
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (readAll (*image), randomBytes (64, 1));
}

namespace
{
/** An output that cannot go back, like a pipe. */
class ForwardOnlyOutput : public juce::MemoryOutputStream
{
public:
    bool setPosition (juce::int64 newPosition) override
    {
        // Accepts only the position it is already at, so any real seek fails while plain writes go
        // on working.
        return newPosition == getPosition() && juce::MemoryOutputStream::setPosition (newPosition);
    }
};
} // namespace

TEST (ZipArchive, WriterFailuresReturnFalse)
{
    ScratchFolder scratch;

    {
        SCOPED_TRACE ("an empty writer writes nothing");
        ZipWriter writer;
        juce::MemoryOutputStream out;
        EXPECT_FALSE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
        EXPECT_EQ (out.getDataSize(), 0u);
    }
    {
        SCOPED_TRACE ("a written writer is empty");
        ZipWriter writer;
        writer.addEntry (streamOf (randomBytes (10, 1)), 0, "a", someTime);
        juce::MemoryOutputStream out;
        EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
        // Success uses up the entries, so the second call finds an empty writer and returns false.
        EXPECT_FALSE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    }
    {
        SCOPED_TRACE ("a file deleted before writing");
        const auto file = scratch.writeFile ("gone.bin", randomBytes (10, 2));
        ZipWriter writer;
        writer.addFile (file, 0, "gone.bin");
        // The file exists when it is added and is gone when it is written, so the failure has to
        // come out of writeToStream.
        ASSERT_TRUE (file.deleteFile());
        juce::MemoryOutputStream out;
        EXPECT_FALSE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    }
    {
        SCOPED_TRACE ("a stream that cannot be made leaves the entries for a later try");
        int calls = 0;
        ZipWriter writer;
        writer.addEntry (streamOf (randomBytes (10, 3)), 0, "first", someTime);
        writer.addEntry (
            [&]() -> std::unique_ptr<juce::InputStream>
            {
                // Fails on the first call only, so the first write stops at the second entry and
                // the retry gets through.
                if (++calls == 1)
                    return nullptr;
                return std::make_unique<juce::MemoryInputStream> (randomBytes (10, 4), true);
            },
            0, "second", someTime);

        // The retry gets its own output, since the failed one may already hold part of an archive.
        // It must contain both entries, including the first, whose stream had been made before the
        // failure. A stream maker therefore has to be callable more than once.
        juce::MemoryOutputStream failed, retried;
        EXPECT_FALSE (writer.writeToStream (failed, nullptr, { 0.0, 1.0 }));
        ASSERT_TRUE (writer.writeToStream (retried, nullptr, { 0.0, 1.0 }));
        ZipReader reader (new juce::MemoryInputStream (retried.getMemoryBlock(), true), true);
        EXPECT_EQ (reader.getNumEntries(), 2);
    }
    {
        SCOPED_TRACE ("an output that refuses to go back");
        ZipWriter writer;
        writer.addEntry (streamOf (randomBytes (10, 5)), 0, "a", someTime);
        ForwardOnlyOutput out;
        // Writing needs an output that can seek. On one that only moves forward the writer must
        // report failure and not claim a finished archive.
        EXPECT_FALSE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    }
}

TEST (ZipArchive, DamagedArchivesNeverCrashTheReader)
{
    // Seeded random damage to every part of a small archive: directory, headers and data.
    const std::vector<CraftedZip::Entry> entries = { { "a.wav", std::string (300, 'a') },
                                                     { "dir/b.wav", std::string (50, 'b') } };
    const auto pristine = CraftedZip::build (entries, CraftedZip::Zip64::everywhere);
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    juce::Random random (42);
    int rangesFound = 0;

    for (int round = 0; round < 300; ++round)
    {
        // Each round damages a new copy. Damage that piled up would soon leave nothing the reader
        // could open.
        auto bytes = pristine;
        // Changes one to four bytes: the count is drawn as 1 to 4, and the loop runs that many
        // times because it tests after decrementing.
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            bytes[(size_t) random.nextInt ((int) bytes.getSize())] = (char) random.nextInt (256);

        ZipReader reader (new juce::MemoryInputStream (bytes, true), true);
        for (int i = 0; i < reader.getNumEntries(); ++i)
        {
            const auto range = reader.getStoredEntryRange (i);
            EXPECT_GE (range.offset, 0);
            rangesFound += range.isEmpty() ? 0 : 1;
            // The stream may be null and its content may be wrong, so neither is checked. Reading
            // to the end is the test, as it drives the decoder through the damaged data.
            if (std::unique_ptr<juce::InputStream> stream { reader.createStreamForEntry (i) })
                readAll (*stream);
        }
    }
    EXPECT_GT (rangesFound, 0); // the damage left some archives readable
}
