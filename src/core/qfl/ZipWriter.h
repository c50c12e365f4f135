#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace qfl
{

/** Collects entries and writes them as one zip archive, advancing a progress value that another
    thread may show. Entry bytes are streamed when the archive is written, never held whole.

    Each entry's local header is completed once its data is written, so the output must accept
    setPosition back to an earlier position (files and memory blocks do). Sizes and offsets beyond
    4 GiB get zip64 records.
*/
class ZipWriter
{
public:
    using StreamFactory = std::function<std::unique_ptr<juce::InputStream>()>;

    /** Level 0 stores the bytes; 1 to 10 deflate them at that level (10 as 9); a negative level
        deflates at the default level. */
    static constexpr int storeLevel = 0;

    /** Adds a file, opened only when the archive is written. The entry takes the file's
        modification time now, or 0 when that cannot be read. */
    void addFile (const juce::File& file, int compressionLevel, const juce::String& storedPath);

    /** Adds an entry whose bytes come from createStream, called once when the archive is written.
        time: milliseconds since 1970-01-01 UTC. */
    void addEntry (StreamFactory createStream, int compressionLevel, const juce::String& storedPath, juce::int64 time);

    /** Writes every entry as one archive to out; of several entries with one stored path only the
        first added is written. Returns false with no entries, when an entry's stream cannot be
        made, or when out refuses a position or a write; out then holds an incomplete archive and
        the entries stay. On success the writer is empty afterwards. progress (may be null) moves
        from progressRange's start to its end, one equal step per entry written. */
    bool writeToStream (juce::OutputStream& out, double* progress, juce::Range<double> progressRange);

private:
    struct Entry
    {
        StreamFactory createStream;
        int compressionLevel = storeLevel;
        juce::String storedPath;
        juce::int64 time = 0;
    };

    class Output;
    class EntrySource;

    /** The zip library keeps one entry per name; readers only ever found the first of several. */
    std::vector<const Entry*> firstOfEachPath() const;

    std::vector<Entry> entries;
};

} // namespace qfl
