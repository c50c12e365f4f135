/*
 * Makes repeatable input bytes for zip tests and reads content back whole, from a stream or
 * straight from a byte range of the archive.
 */
#include "support/ZipTestData.h"

namespace testsupport
{
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock bytes (size);
    random.fillBitsRandomly (bytes.getData(), size);
    return bytes;
}

juce::MemoryBlock textBytes (size_t size)
{
    juce::MemoryOutputStream text;
    // Whole lines are added until there are at least size bytes; the copy below then cuts the last
    // line at exactly size.
    for (int line = 0; (size_t) text.getDataSize() < size; ++line)
        text << "line " << line << ": the quick brown fox jumps over the lazy dog\n";
    juce::MemoryBlock bytes (text.getData(), size);
    return bytes;
}

juce::MemoryBlock readAll (juce::InputStream& stream)
{
    juce::MemoryOutputStream out;
    char buffer[3000]; // not a power of two, so reads straddle the library's own pieces
    for (int count; (count = stream.read (buffer, (int) sizeof (buffer))) > 0;)
        out.write (buffer, (size_t) count);
    return out.getMemoryBlock();
}

juce::MemoryBlock readStoredRange (const juce::File& archive, qfl::ZipReader::StoredEntryRange range)
{
    juce::FileInputStream in (archive);
    juce::MemoryBlock bytes ((size_t) range.size);
    // A failed open, seek or short read gives an empty block, never a partly filled one.
    if (! in.openedOk() || ! in.setPosition (range.offset)
        || in.read (bytes.getData(), (size_t) range.size) != (juce::int64) range.size)
        return {};
    return bytes;
}

std::function<std::unique_ptr<juce::InputStream>()> streamOf (const juce::MemoryBlock& bytes)
{
    // The factory owns one copy and each stream another, so a stream may outlive both.
    return [bytes] { return std::make_unique<juce::MemoryInputStream> (bytes, true); };
}
} // namespace testsupport
