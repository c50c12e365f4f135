/*
 * Opens a zip archive from a stream of known length through the zip library, describes its
 * entries, streams or extracts them, and finds where uncompressed entries lie in the archive. The
 * library reads through Archive::handle, while the central directory, parsed on the first request
 * for a stored range, reads the same stream through readAt. Extraction resolves the entry's name,
 * writes a temporary sibling and then moves it into place. The constructor opens the archive;
 * after a failure the reader holds no archive and reports no entries.
 */
#include "core/qfl/ZipReader.h"

#include "core/qfl/SafePath.h"
#include "core/qfl/ZipLibrarySource.h"

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace qfl
{

namespace
{
constexpr int extractionBufferSize = 16384;
constexpr zip_uint16_t storedMethod = 0;

juce::String outsideTargetMessage (const juce::String& name)
{
    return "Entry " + name + " is outside the target directory";
}

juce::String writeFailedMessage (const juce::File& target)
{
    return "Failed to write to target file: " + target.getFullPathName();
}

// The framework takes a drive letter for an absolute path only on Windows, so "C:/a" and "C:a" are
// recognised here for the other systems too.
bool startsWithDriveLetter (const juce::String& name)
{
    return name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':';
}

/** Where an entry of this name lands below targetFolder; an empty File when it would land
    anywhere else. ".." parts are resolved here, because the framework's child-file lookup only
    resolves them at the start of a name and its containment test compares text. */
juce::File landingPlaceInside (const juce::File& targetFolder, const juce::String& name)
{
    // Besides "/", the framework takes a leading "~" for the home folder.
    if (name.isEmpty() || juce::File::isAbsolutePath (name) || startsWithDriveLetter (name))
        return {};

    // "a/./b/../c" collects a and b, drops b at the ".." and ends as a and c. "a/../../b" has
    // nothing left to drop at its second ".." and is refused, although a later part follows.
    juce::StringArray parts;
    for (const auto& part : juce::StringArray::fromTokens (name, "/", ""))
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part != "..")
            parts.add (part);
        else if (parts.isEmpty())
            return {};
        else
            parts.remove (parts.size() - 1);
    }

    // A name such as "a/.." resolves to the target folder itself, which is no place for an entry.
    if (parts.isEmpty())
        return {};

    const auto separator = juce::File::getSeparatorString();
    const juce::File target (targetFolder.getFullPathName() + separator + parts.joinIntoString (separator));
    // As the disk resolves it: a link inside the folder may lead anywhere.
    return SafePath::isInside (target, targetFolder) ? target : juce::File();
}

/** Removes the folders made for an extraction that failed, from the deepest up, while empty. */
class FoldersMadeFor
{
public:
    // The topmost missing folder is looked up before make() creates anything. Looked up
    // afterwards, every folder would exist and removeIfEmpty would have nothing to go by.
    explicit FoldersMadeFor (const juce::File& folder) : deepest (folder), topmost (topmostMissing (folder)) {}

    bool make() const { return deepest.createDirectory().wasOk(); }

    void removeIfEmpty() const
    {
        // An empty topmost means that the folder existed before the extraction, so it stays.
        if (topmost == juce::File())
            return;
        // Deleting a folder that still holds something fails and ends the walk, so other files
        // keep their folders. The walk also ends after topmost, whose parent was there before.
        for (auto folder = deepest; folder.deleteFile() && folder != topmost;)
            folder = folder.getParentDirectory();
    }

private:
    static juce::File topmostMissing (const juce::File& folder)
    {
        if (folder.exists())
            return {};
        auto topmost = folder;
        // With only /out present, /out/a/b/c walks up to /out/a. The second test ends the walk at
        // a root, which is its own parent.
        while (! topmost.getParentDirectory().exists() && topmost.getParentDirectory() != topmost)
            topmost = topmost.getParentDirectory();
        return topmost;
    }

    juce::File deepest, topmost;
};

void setAllTimes (const juce::File& file, juce::int64 millisecondsSince1970)
{
    const juce::Time time (millisecondsSince1970);
    file.setCreationTime (time);
    file.setLastModificationTime (time);
    file.setLastAccessTime (time);
}

/** Copies until the entry stream ends; true only when every byte arrived intact and was written. */
bool copyWholeEntry (ZipInputStream& entry, juce::OutputStream& out)
{
    juce::HeapBlock<char> buffer (extractionBufferSize);

    // Runs until a read delivers nothing, not until the declared length, because the verdict on
    // the checksum comes with that last read. An entry declared with 100 bytes that ends after 90
    // leaves the position at 90 and counts as incomplete.
    for (;;)
    {
        const auto count = entry.read (buffer.get(), extractionBufferSize);
        if (count <= 0)
            break;
        if (! out.write (buffer.get(), (size_t) count))
            return false;
    }

    // Brings out a write error that the output's buffer has held back, so that the caller finds it
    // in the stream's status.
    out.flush();
    return ! entry.hasFailed() && entry.getPosition() == entry.getTotalLength();
}

/** Writes the entry to a sibling of target first and replaces target only once the entry arrived
    whole, so a damaged entry leaves no partial file and an earlier file of that name is kept. */
juce::Result replaceWithWholeEntry (const juce::File& target, ZipInputStream& entry, const juce::String& entryName)
{
    // When this goes out of scope on an early return, it deletes the unfinished sibling. The inner
    // block closes the output first, so the file is complete and no longer held open when it takes
    // the target's name.
    juce::TemporaryFile partial (target);
    {
        juce::FileOutputStream out (partial.getFile(), extractionBufferSize);
        if (out.failedToOpen())
            return juce::Result::fail (writeFailedMessage (target));

        const auto intact = copyWholeEntry (entry, out);
        // Asked before intact, since a failed write makes copyWholeEntry return false as well: a
        // full disk must not be reported as a damaged entry.
        if (out.getStatus().failed())
            return juce::Result::fail (writeFailedMessage (target));
        if (! intact)
            return juce::Result::fail ("Entry " + entryName + " is damaged or incomplete");
    }

    if (! partial.getFile().replaceFileIn (target))
        return juce::Result::fail (writeFailedMessage (target));
    return juce::Result::ok();
}

// Zip records store numbers with the low byte first: the bytes 0x50 0x4b read as 0x4b50 on any
// processor.
juce::uint16 littleEndian16 (const juce::uint8* bytes) noexcept
{
    return juce::ByteOrder::littleEndianShort (bytes);
}

juce::uint32 littleEndian32 (const juce::uint8* bytes) noexcept
{
    return juce::ByteOrder::littleEndianInt (bytes);
}

juce::uint64 littleEndian64 (const juce::uint8* bytes) noexcept
{
    return juce::ByteOrder::littleEndianInt64 (bytes);
}
} // namespace

//==============================================================================
/** Our own reading of the central directory, for what the zip library does not tell: where each
    entry's local header lies. Follows zip64 records and extra fields. */
class ZipReader::CentralDirectory
{
public:
    /** Reads up to count bytes at offset; the count read, negative on error. */
    using ReadFunction = std::function<juce::int64 (juce::int64 offset, void* destination, size_t count)>;

    // parseRecord fills this by position, so the order of the fields matters. It is the order in
    // which they stand in a directory record.
    struct Record
    {
        zip_uint16_t method = 0;
        juce::uint64 compressedSize = 0;
        juce::uint64 uncompressedSize = 0;
        juce::uint64 localHeaderOffset = 0;
    };

    // One unreadable record discards the whole list. An empty or partial list would not match the
    // library's entry count, on which getStoredEntryRange relies.
    CentralDirectory (const ReadFunction& readAt, juce::int64 archiveLength)
        : records (readRecords (readAt, archiveLength).value_or (std::vector<Record>()))
    {
    }

    /** Every record in directory order; empty when the directory could not be read. */
    const std::vector<Record>& getRecords() const noexcept { return records; }

    /** Where the data of a stored entry begins: after its local header, name and extra field. */
    static std::optional<juce::int64> findStoredData (const ReadFunction& readAt, const Record& record)
    {
        // The name and extra lengths come from the local header itself, because its extra field
        // may differ in length from the directory's. A header at 1000 with a name of 8 bytes and
        // an extra field of 4 puts the data at 1000 + 30 + 8 + 4 = 1042. An offset too large for a
        // signed 64-bit number turns negative and is refused.
        juce::uint8 header[localHeaderSize];
        const auto headerOffset = (juce::int64) record.localHeaderOffset;
        if (headerOffset < 0 || readAt (headerOffset, header, sizeof (header)) != localHeaderSize
            || littleEndian32 (header) != localHeaderSignature)
            return std::nullopt;

        return headerOffset + localHeaderSize + littleEndian16 (header + localNameLengthOffset)
               + littleEndian16 (header + localNameLengthOffset + 2);
    }

private:
    static std::optional<std::vector<Record>> readRecords (const ReadFunction& readAt, juce::int64 archiveLength)
    {
        const auto end = findEnd (readAt, archiveLength);
        if (! end.has_value())
            return std::nullopt;

        // findEnd has checked that the directory fits before the end record, so this block is
        // smaller than the archive whatever size the record claims.
        juce::HeapBlock<juce::uint8> bytes (end->size);
        if (readAt ((juce::int64) end->offset, bytes.get(), (size_t) end->size) != (juce::int64) end->size)
            return std::nullopt;

        std::vector<Record> records;
        size_t position = 0;
        // An exaggerated entry count ends at the first record that does not fit: 100 bytes hold at
        // most two records of 46, and the third fails the whole reading.
        for (juce::uint64 i = 0; i < end->entries; ++i)
        {
            auto record = parseRecord (bytes.get(), (size_t) end->size, position);
            if (! record.has_value())
                return std::nullopt;
            records.push_back (*record);
        }
        return records;
    }

    static constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    static constexpr int localHeaderSize = 30;
    static constexpr int localNameLengthOffset = 26;
    static constexpr juce::uint32 endSignature = 0x06054b50;
    static constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
    static constexpr juce::uint32 zip64EndSignature = 0x06064b50;
    static constexpr juce::uint32 recordSignature = 0x02014b50;
    static constexpr int endSize = 22;
    static constexpr int maxCommentLength = 0xffff;
    static constexpr int zip64LocatorSize = 20;
    static constexpr int zip64EndSize = 56;
    static constexpr int recordSize = 46;
    static constexpr juce::uint16 zip64ExtraId = 0x0001;
    static constexpr juce::uint32 zip64Marker32 = 0xffffffff;

    // Filled by position from the plain end record and from the zip64 one, which both keep these
    // three values in this order.
    struct End
    {
        juce::uint64 entries = 0;
        juce::uint64 size = 0;
        juce::uint64 offset = 0;
    };

    static std::optional<End> findEnd (const ReadFunction& readAt, juce::int64 archiveLength)
    {
        // The end record may be followed by a comment of up to 65535 bytes, so it begins within
        // the last 22 + 65535 = 65557 bytes. A shorter archive is read whole.
        const auto tailSize = (int) std::min<juce::int64> (archiveLength, endSize + maxCommentLength);
        if (tailSize < endSize)
            return std::nullopt;

        const auto tailStart = archiveLength - tailSize;
        juce::HeapBlock<juce::uint8> tail ((size_t) tailSize);
        if (readAt (tailStart, tail.get(), (size_t) tailSize) != tailSize)
            return std::nullopt;

        // Searches backwards, so the match nearest the end of the archive wins. The signature may
        // also turn up by chance, hence the test that the comment fits: in a tail of 1000 bytes, a
        // match at 970 may have a comment of at most 8 bytes.
        for (auto i = tailSize - endSize; i >= 0; --i)
        {
            const auto* record = tail.get() + i;
            if (littleEndian32 (record) != endSignature || i + endSize + littleEndian16 (record + 20) > tailSize)
                continue;

            End end { littleEndian16 (record + 10), littleEndian32 (record + 12), littleEndian32 (record + 16) };
            const auto endPosition = tailStart + i;
            // Comes before the range check, so that the check also covers 64-bit values that
            // replaced the plain ones. With the end record at 5000 and a directory of 600 bytes,
            // offsets up to 4400 pass.
            readZip64End (readAt, endPosition, end);

            // Written so that hostile zip64 values cannot wrap around.
            if (end.size > (juce::uint64) endPosition || end.offset > (juce::uint64) endPosition - end.size)
                return std::nullopt;
            return end;
        }
        return std::nullopt;
    }

    /** An archive with a zip64 end record keeps its true counts, size and offset there. */
    static void readZip64End (const ReadFunction& readAt, juce::int64 endPosition, End& end)
    {
        // The locator lies directly before the end record and points to the zip64 one. Each test
        // that fails leaves end untouched, so an archive without zip64 records keeps its plain
        // values.
        if (endPosition < zip64LocatorSize)
            return;

        juce::uint8 locator[zip64LocatorSize];
        if (readAt (endPosition - zip64LocatorSize, locator, sizeof (locator)) != zip64LocatorSize
            || littleEndian32 (locator) != zip64LocatorSignature)
            return;

        juce::uint8 record[zip64EndSize];
        const auto recordOffset = (juce::int64) littleEndian64 (locator + 8);
        if (recordOffset < 0 || readAt (recordOffset, record, sizeof (record)) != zip64EndSize
            || littleEndian32 (record) != zip64EndSignature)
            return;

        end = { littleEndian64 (record + 32), littleEndian64 (record + 40), littleEndian64 (record + 48) };
    }

    static std::optional<Record> parseRecord (const juce::uint8* bytes, size_t available, size_t& position)
    {
        if (position + recordSize > available || littleEndian32 (bytes + position) != recordSignature)
            return std::nullopt;

        const auto* header = bytes + position;
        const size_t nameLength = littleEndian16 (header + 28);
        const size_t extraLength = littleEndian16 (header + 30);
        const size_t commentLength = littleEndian16 (header + 32);
        // A record with a name of 8 bytes, an extra field of 20 and no comment takes 46 + 8 + 20 =
        // 74 bytes. The sum is checked before the extra field is read, and position moves on only
        // once the record is accepted.
        const auto next = position + recordSize + nameLength + extraLength + commentLength;
        if (next > available)
            return std::nullopt;

        Record record { littleEndian16 (header + 10), littleEndian32 (header + 20), littleEndian32 (header + 24),
                        littleEndian32 (header + 42) };
        applyZip64Extra (header + recordSize + nameLength, extraLength, record);
        position = next;
        return record;
    }

    /** The zip64 extra field holds, in this order, each of the uncompressed size, compressed size
        and local header offset whose 32-bit field is saturated. */
    static void applyZip64Extra (const juce::uint8* extra, size_t length, Record& record)
    {
        // Each field begins with a two-byte id and a two-byte size. The step past it comes before
        // the tests, so a foreign field is skipped, and one that claims more than the remaining
        // bytes ends the loop.
        for (size_t at = 0; at + 4 <= length;)
        {
            const auto id = littleEndian16 (extra + at);
            const size_t size = littleEndian16 (extra + at + 2);
            const auto* field = extra + at + 4;
            at += 4 + size;
            if (id != zip64ExtraId || at > length)
                continue;

            auto remaining = size;
            for (auto* value : { &record.uncompressedSize, &record.compressedSize, &record.localHeaderOffset })
            {
                // Only saturated values use up bytes. When just the offset is 0xffffffff, the
                // first eight bytes are the offset, and both sizes keep their 32-bit values. A
                // field too short for a value leaves it saturated.
                if (*value != zip64Marker32 || remaining < 8)
                    continue;
                *value = littleEndian64 (field);
                field += 8;
                remaining -= 8;
            }
            return;
        }
    }

    std::vector<Record> records;
};

//==============================================================================
/** The implementation record: the source, the zip library's reader over it and, once asked for,
    our own reading of the central directory. */
struct ZipReader::Archive : public ZipLibrarySource
{
    Archive (juce::InputStream* sourceToUse, bool takeOwnership)
        : source (sourceToUse), ownedSource (takeOwnership ? sourceToUse : nullptr)
    {
    }

    // Discarding makes the library send its closing commands to handle(), so it happens here,
    // while the derived object and its members still exist.
    ~Archive() override
    {
        if (zip != nullptr)
            zip_discard (zip);
    }

    /** Moves the source to offset and reads up to count bytes with the framework's large read;
        the count read, negative on error. */
    juce::int64 readAt (juce::int64 offset, void* destination, size_t count)
    {
        source->setPosition (offset);
        return (juce::int64) source->read (destination, count);
    }

    zip_int64_t handle (void* data, zip_uint64_t length, zip_source_cmd_t command) override;

    // The stream in use, whether owned or not. Only ownedSource deletes it; without ownership the
    // caller's stream must outlive the archive.
    juce::InputStream* source;
    std::unique_ptr<juce::InputStream> ownedSource;
    juce::int64 archiveLength = 0;
    // The library's own place in the archive, kept apart from the stream's position because
    // reading the directory moves the stream as well. Each read command sets the stream to this
    // place first.
    zip_uint64_t readPosition = 0;
    zip_t* zip = nullptr;
    std::unique_ptr<CentralDirectory> directory;

    // The directory is read once and kept, even when the reading failed and left it empty.
    const CentralDirectory& getDirectory()
    {
        if (directory == nullptr)
            directory = std::make_unique<CentralDirectory> (readFunction(), archiveLength);
        return *directory;
    }

    // The function holds a bare pointer to this archive and must not be called after it is gone.
    CentralDirectory::ReadFunction readFunction()
    {
        return [this] (juce::int64 offset, void* destination, size_t count)
        { return readAt (offset, destination, count); };
    }
};

zip_int64_t ZipReader::Archive::handle (void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command)
    {
        // The list names no writing commands, which suits an archive opened read-only. The -1
        // marks its end for the variadic call.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap (ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                   ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                   ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_OPEN:
            readPosition = 0;
            return 0;
        case ZIP_SOURCE_READ:
        {
            const auto count = readAt ((juce::int64) readPosition, data, (size_t) length);
            if (count < 0)
                return fail (ZIP_ER_READ);
            readPosition += (zip_uint64_t) count;
            return count;
        }
        case ZIP_SOURCE_SEEK:
        {
            // Turns an offset from the start, the current place or the end into an absolute one:
            // 20 on from a current 100 gives 120. On failure it has already recorded the reason in
            // error, so -1 is returned without fail(), which would overwrite it.
            const auto newPosition =
                zip_source_seek_compute_offset (readPosition, (zip_uint64_t) archiveLength, data, length, &error);
            if (newPosition < 0)
                return -1;
            readPosition = (zip_uint64_t) newPosition;
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return (zip_int64_t) readPosition;
        case ZIP_SOURCE_STAT:
            return reportSize (data, length, archiveLength);
        case ZIP_SOURCE_ERROR:
            return reportError (data, length);
        // Nothing is released here: the reader owns this object, and the stream belongs to
        // ownedSource or to the caller.
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            return fail (ZIP_ER_OPNOTSUPP);
    }
}

//==============================================================================
ZipReader::ZipReader (juce::InputStream* source, bool ownsSource)
    : archive (std::make_unique<Archive> (source, ownsSource))
{
    open();
}

ZipReader::~ZipReader() = default;

// Does nothing once the archive is open or has failed to open. A failure drops the archive
// together with an owned source, so there is nothing left to try again with.
void ZipReader::open()
{
    if (archive == nullptr || archive->zip != nullptr)
        return;

    archive->archiveLength = archive->source->getTotalLength();

    zip_error_t openError;
    zip_error_init (&openError);

    // A stream that cannot tell its length reports a negative one. Zip archives are read from
    // their end, so such a stream is not opened.
    if (archive->archiveLength >= 0)
    {
        if (auto* zipSource = archive->createSource (&openError))
        {
            archive->zip = zip_open_from_source (zipSource, ZIP_RDONLY, &openError);
            // The library takes over the source only when opening succeeds, and zip_discard
            // releases it later. After a failure it is still ours to free.
            if (archive->zip == nullptr)
                zip_source_free (zipSource);
        }
    }

    zip_error_fini (&openError);

    if (archive->zip == nullptr)
        archive.reset();
}

// Zero without an archive also serves the methods that compare an index with this count: they turn
// any index away before they touch the missing archive.
int ZipReader::getNumEntries() const
{
    if (archive == nullptr)
        return 0;
    return (int) std::min<zip_int64_t> (zip_get_num_entries (archive->zip, 0), std::numeric_limits<int>::max());
}

juce::String ZipReader::getEntryName (int index) const
{
    if (index < 0 || index >= getNumEntries())
        return {};

    // Names that are not valid UTF-8 come back converted from the old DOS code page.
    const auto* name = zip_get_name (archive->zip, (zip_uint64_t) index, ZIP_FL_ENC_GUESS);
    // Backslashes become slashes, so the checks for folder entries and for ".." parts have one
    // separator to deal with.
    return name == nullptr ? juce::String() : juce::String::fromUTF8 (name).replaceCharacter ('\\', '/');
}

juce::int64 ZipReader::getEntryTime (int index) const
{
    zip_stat_t stat;
    if (index < 0 || index >= getNumEntries() || zip_stat_index (archive->zip, (zip_uint64_t) index, 0, &stat) != 0
        || (stat.valid & ZIP_STAT_MTIME) == 0)
        return 0;
    // The library counts in seconds and the framework in milliseconds. Widening comes before the
    // multiplication, which could overflow a 32-bit time.
    return (juce::int64) stat.mtime * 1000;
}

// Returns -1 for an unknown size, a bad index or a size beyond the signed 64-bit range, since 0 is
// the true size of an empty entry.
juce::int64 ZipReader::getEntrySize (int index) const
{
    zip_stat_t stat;
    if (index < 0 || index >= getNumEntries() || zip_stat_index (archive->zip, (zip_uint64_t) index, 0, &stat) != 0
        || (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > (zip_uint64_t) std::numeric_limits<juce::int64>::max())
        return -1;
    return (juce::int64) stat.size;
}

int ZipReader::getIndexOfFileName (const juce::String& name) const
{
    if (archive == nullptr)
        return -1;

    // Case is ignored, so "Readme.txt" finds "README.TXT". A name not found and an index that an
    // int cannot hold both become -1.
    const auto index = zip_name_locate (archive->zip, name.replaceCharacter ('\\', '/').toRawUTF8(), ZIP_FL_NOCASE);
    return index < 0 || index > std::numeric_limits<int>::max() ? -1 : (int) index;
}

ZipInputStream* ZipReader::createStreamForEntry (int index)
{
    zip_stat_t stat;
    // Folder entries, known by their final slash, have no stream. The size must be known, because
    // the stream's end and the completeness check in copyWholeEntry are measured against it.
    if (index < 0 || index >= getNumEntries() || getEntryName (index).endsWithChar ('/')
        || zip_stat_index (archive->zip, (zip_uint64_t) index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
        return nullptr;

    auto* entry = zip_fopen_index (archive->zip, (zip_uint64_t) index, 0);
    // The caller owns the stream and must delete it before this reader, whose archive it reads
    // from.
    return entry == nullptr ? nullptr : new ZipInputStream (entry, (juce::int64) stat.size);
}

juce::Result ZipReader::uncompressEntry (int index, const juce::File& targetFolder)
{
    const auto name = getEntryName (index);
    const auto target = landingPlaceInside (targetFolder, name);

    // A bad index has an empty name and so fails here too, before anything is created.
    if (target == juce::File())
        return juce::Result::fail (outsideTargetMessage (name));

    // The name is asked, not target, whose path has lost the final slash when its parts were
    // joined.
    if (name.endsWithChar ('/'))
        return target.createDirectory();

    return extractTo (index, target, name);
}

// The caller chooses the file, so the entry's name plays no part in where it lands and goes only
// into the error text, which is dropped here.
bool ZipReader::uncompressEntryToFile (int index, const juce::File& targetFile)
{
    return extractTo (index, targetFile, getEntryName (index)).wasOk();
}

juce::Result ZipReader::extractTo (int index, const juce::File& target, const juce::String& entryName)
{
    // Opened before any folder is made, so an entry that cannot be opened leaves the disk as it
    // was.
    std::unique_ptr<ZipInputStream> entry (createStreamForEntry (index));
    if (entry == nullptr)
        return juce::Result::fail ("Failed to open the zip file for reading");

    const FoldersMadeFor folders (target.getParentDirectory());
    if (! folders.make())
        return juce::Result::fail ("Failed to create target folder: " + target.getParentDirectory().getFullPathName());

    const auto result = replaceWithWholeEntry (target, *entry, entryName);
    if (result.failed())
    {
        folders.removeIfEmpty();
        return result;
    }

    // Comes last, because writing the file has stamped it with the present time.
    setAllTimes (target, getEntryTime (index));
    return result;
}

ZipReader::StoredEntryRange ZipReader::getStoredEntryRange (int index)
{
    if (index < 0 || index >= getNumEntries())
        return {};

    // Our reading must see the same entries as the zip library's, or the indices would not match.
    const auto& records = archive->getDirectory().getRecords();
    if (records.size() != (size_t) getNumEntries())
        return {};

    const auto& record = records[(size_t) index];
    // The method alone is not enough: a stored entry with traditional encryption carries a 12-byte
    // header, so 100 bytes of content take 112, and its raw bytes are not the content.
    if (record.method != storedMethod || record.compressedSize != record.uncompressedSize)
        return {};

    // The directory tells only where the local header lies, so the header is read for the start of
    // the data. This moves the stream but not readPosition, and an entry stream in use continues
    // at its own place.
    const auto dataOffset = CentralDirectory::findStoredData (archive->readFunction(), record);
    if (! dataOffset.has_value())
        return {};

    return { *dataOffset, (juce::int64) record.compressedSize };
}

} // namespace qfl
