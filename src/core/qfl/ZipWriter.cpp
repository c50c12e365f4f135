/*
 * Writes the collected entries as one zip archive through libzip. writeToStream starts an empty
 * archive over an Output, adds one EntrySource per distinct stored path, and leaves the reading,
 * compressing and writing to zip_close. The library drives both adapters through handle: Output
 * turns its write and seek commands into calls on the caller's stream, while EntrySource serves
 * reads from a stream its factory makes on demand. Closing an entry's stream calls back into
 * writeToStream and advances the progress value. Both adapters must outlive the archive handle,
 * and the collected entries are dropped after a successful close.
 */
#include "core/qfl/ZipWriter.h"

#include "core/qfl/ZipLibrarySource.h"

#include <atomic>
#include <set>

namespace qfl
{

namespace
{
constexpr int highestDeflateLevel = 9;

void setCompression (zip_t* zip, zip_uint64_t index, int level)
{
    // Storing is its own branch because the library takes deflate level 0 as its default level,
    // not as "no compression".
    if (level == ZipWriter::storeLevel)
        zip_set_file_compression (zip, index, ZIP_CM_STORE, 0);
    else
    {
        // Level 10 gives min(10, 9) = 9; level -1 gives max(0, -1) = 0. Without the lower bound
        // the cast below would turn -1 into 4294967295.
        const auto deflateLevel = juce::jmax (0, juce::jmin (level, highestDeflateLevel)); // 0: the default
        zip_set_file_compression (zip, index, ZIP_CM_DEFLATE, (zip_uint32_t) deflateLevel);
    }
}
/** A new, empty archive written to the destination; null when the zip library cannot start one. */
zip_t* startArchive (ZipLibrarySource& destination)
{
    zip_error_t error;
    zip_error_init (&error);
    auto* source = destination.createSource (&error);
    auto* zip = source == nullptr ? nullptr : zip_open_from_source (source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_error_fini (&error);

    // An opened archive owns its source. When opening fails the source is still ours and has to be
    // freed here.
    if (zip == nullptr && source != nullptr)
        zip_source_free (source);
    return zip;
}
} // namespace

//==============================================================================
/** The archive's destination as the zip library sees it: an empty archive written to out. */
class ZipWriter::Output : public ZipLibrarySource
{
public:
    explicit Output (juce::OutputStream& destination) : out (destination) {}

private:
    zip_int64_t handle (void* data, zip_uint64_t length, zip_source_cmd_t command) override
    {
        switch (command)
        {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE;
            case ZIP_SOURCE_STAT:
                // Size 0 presents the destination as empty, whatever out already holds.
                return reportSize (data, length, 0);
            case ZIP_SOURCE_BEGIN_WRITE:
                // The archive's position 0 is wherever out stands now, so it can follow bytes
                // already in the stream. With start at 100, a stream position of 130 is reported
                // as 30.
                start = out.getPosition();
                end = 0;
                return 0;
            case ZIP_SOURCE_WRITE:
                if (! out.write (data, (size_t) length))
                    return fail (ZIP_ER_WRITE);
                // Keeps the furthest position reached, not the latest: with end at 500, rewriting
                // an earlier header that stops at 40 leaves it at 500. Seeks from the end rely on
                // this.
                end = juce::jmax (end, out.getPosition() - start);
                return (zip_int64_t) length;
            case ZIP_SOURCE_SEEK_WRITE:
                return seek (data, length);
            case ZIP_SOURCE_TELL_WRITE:
                return out.getPosition() - start;
            case ZIP_SOURCE_COMMIT_WRITE:
                out.flush();
                return 0;
            case ZIP_SOURCE_ERROR:
                return reportError (data, length);
            case ZIP_SOURCE_OPEN: // the archive starts empty: nothing to read
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
            // Nothing is taken back here: bytes already passed to out stay there.
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE:
            case ZIP_SOURCE_FREE:
                return 0;
            default:
                return fail (ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t seek (void* data, zip_uint64_t length)
    {
        // The macro yields null, with the error set, when the library's data is too short for the
        // seek arguments.
        const auto* args = ZIP_SOURCE_GET_ARGS (zip_source_args_seek_t, data, length, &error);
        if (args == nullptr)
            return -1;

        // Any other whence counts from the current position. With start 100 and end 500, SEEK_END
        // and offset -20 give target 480, so out moves to 580. A negative target would land in
        // front of the archive and is refused.
        const auto base = args->whence == SEEK_SET ? 0 : args->whence == SEEK_END ? end : out.getPosition() - start;
        const auto target = base + args->offset;
        if (target < 0 || ! out.setPosition (start + target))
            return fail (ZIP_ER_SEEK);
        return 0;
    }

    juce::OutputStream& out;
    juce::int64 start = 0;
    juce::int64 end = 0;
};

//==============================================================================
/** One entry's bytes as the zip library reads them. The stream is made on first use and deleted
    as soon as the library has read it, so only one entry's stream is open at a time. */
class ZipWriter::EntrySource : public ZipLibrarySource
{
public:
    EntrySource (const StreamFactory& factory, std::function<void()> whenRead)
        : createStream (factory), onRead (std::move (whenRead))
    {
    }

    /** Adds the entry to the archive, to be read from this source when the archive is written. */
    bool addTo (zip_t* zip, const Entry& entry)
    {
        auto* source = createSource (nullptr);
        // Without the overwrite flag zip_file_add refuses a name the archive already has, which is
        // why writeToStream passes distinct paths.
        const auto index =
            source == nullptr ? -1 : zip_file_add (zip, entry.storedPath.toRawUTF8(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
        {
            // The archive takes the source over only when the add succeeds.
            if (source != nullptr)
                zip_source_free (source);
            return false;
        }

        setCompression (zip, (zip_uint64_t) index, entry.compressionLevel);
        // The library takes whole seconds, so the rest is cut off: 1999 ms becomes 1.
        zip_file_set_mtime (zip, (zip_uint64_t) index, (time_t) (entry.time / 1000), 0);
        return true;
    }

private:
    zip_int64_t handle (void* data, zip_uint64_t length, zip_source_cmd_t command) override
    {
        switch (command)
        {
            case ZIP_SOURCE_SUPPORTS:
                // The -1 ends the variable argument list. Seeking is not offered, so the library
                // has to read the entry from front to back.
                return zip_source_make_command_bitmap (ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                       ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            // The size may be asked for before the source is opened, so this too makes the stream.
            case ZIP_SOURCE_STAT:
                return makeStream() ? reportSize (data, length, declaredSize) : -1;
            case ZIP_SOURCE_OPEN:
                return makeStream() ? 0 : -1;
            case ZIP_SOURCE_READ:
                return read (data, length);
            case ZIP_SOURCE_CLOSE:
                // The stream goes before the progress moves on. The made flag stays set, so the
                // factory is not called again and a later read fails for want of a stream.
                stream.reset();
                onRead();
                return 0;
            case ZIP_SOURCE_ERROR:
                return reportError (data, length);
            case ZIP_SOURCE_FREE:
                return 0;
            default:
                return fail (ZIP_ER_OPNOTSUPP);
        }
    }

    // Calls the factory at most once and remembers the outcome, failure included; after a failure
    // each further call sets the error again.
    bool makeStream()
    {
        if (! made)
        {
            made = true;
            stream = createStream();
            available = stream != nullptr;
            declaredSize = available ? stream->getTotalLength() : -1;
        }
        if (! available)
            fail (ZIP_ER_OPEN);
        return available;
    }

    zip_int64_t read (void* data, zip_uint64_t length)
    {
        // A count of 0 tells the library that the entry has ended; a negative one becomes an error
        // that makes zip_close fail.
        const auto count = stream == nullptr ? -1 : stream->read (data, (size_t) length);
        return count < 0 ? fail (ZIP_ER_READ) : (zip_int64_t) count;
    }

    StreamFactory createStream;
    std::function<void()> onRead;
    std::unique_ptr<juce::InputStream> stream;
    bool made = false;
    bool available = false;
    juce::int64 declaredSize = -1;
};

//==============================================================================
std::vector<const ZipWriter::Entry*> ZipWriter::firstOfEachPath() const
{
    // Paths are compared exactly: "a.wav", "b.wav", "a.wav" give two pointers, while "A.wav" would
    // be a third path. The pointers refer into entries and hold only until that vector changes.
    std::set<juce::String> paths;
    std::vector<const Entry*> firsts;
    for (const auto& entry : entries)
        if (paths.insert (entry.storedPath).second)
            firsts.push_back (&entry);
    return firsts;
}

void ZipWriter::addFile (const juce::File& file, int compressionLevel, const juce::String& storedPath)
{
    // getLastModificationTime gives 0 when the file's attributes cannot be read.
    addEntry (
        [file]() -> std::unique_ptr<juce::InputStream>
        {
            // Runs while the archive is written. A file that cannot be opened yields null, which
            // fails the whole write rather than skipping the entry.
            auto stream = std::make_unique<juce::FileInputStream> (file);
            if (! stream->openedOk())
                return nullptr;
            return stream;
        },
        compressionLevel, storedPath, file.getLastModificationTime().toMilliseconds());
}

void ZipWriter::addEntry (StreamFactory createStream, int compressionLevel, const juce::String& storedPath,
                          juce::int64 time)
{
    // Slashes are unified before storing, so "a\b" and "a/b" count as one path in firstOfEachPath.
    entries.push_back ({ std::move (createStream), compressionLevel, storedPath.replaceCharacter ('\\', '/'), time });
}

bool ZipWriter::writeToStream (juce::OutputStream& out, double* progress, juce::Range<double> progressRange)
{
    if (entries.empty())
        return false;

    // Declared before the archive so that they outlive every call the zip library makes into them.
    Output output (out);
    // Held by pointer because the library keeps referring to each source, and a growing vector
    // would move the objects themselves.
    std::vector<std::unique_ptr<EntrySource>> sources;

    auto* zip = startArchive (output);
    if (zip == nullptr)
        return false;

    // A progress bar may read the value on the message thread meanwhile.
    const auto setProgress = [progress] (double value)
    {
        if (progress != nullptr)
            std::atomic_ref<double> (*progress).store (value);
    };
    setProgress (progressRange.getStart());

    const auto written = firstOfEachPath();
    // There is at least one entry here, so the division is sound. A range of 0.2 to 1.0 with four
    // entries gives steps of 0.2.
    const auto step = progressRange.getLength() / (double) written.size();
    int entriesRead = 0;
    const auto advanceProgress = [&]
    {
        ++entriesRead;
        // Capped so that neither rounding nor a source closed more than once can carry the value
        // past the end.
        setProgress (juce::jmin (progressRange.getEnd(), progressRange.getStart() + step * entriesRead));
    };

    auto added = true;
    for (auto next = written.begin(); added && next != written.end(); ++next)
    {
        sources.push_back (std::make_unique<EntrySource> ((*next)->createStream, advanceProgress));
        added = sources.back()->addTo (zip, **next);
    }

    // The zip library reads and writes every entry in zip_close, then the central directory.
    if (! added || zip_close (zip) != 0)
    {
        // A failed zip_close leaves the handle alive, and after a failed add it was not called at
        // all; either way the handle must be discarded. A successful close has already freed it.
        zip_discard (zip);
        return false;
    }

    // Invalidates the pointers in written, so this has to come after the close.
    entries.clear();
    setProgress (progressRange.getEnd());
    return true;
}

} // namespace qfl
