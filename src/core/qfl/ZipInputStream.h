#pragma once

#include <juce_core/juce_core.h>

struct zip_file;

namespace qfl
{

/** The bytes of one zip entry, inflated when the entry is compressed, read forward only.

    The archive's reader must outlive the stream. The zip library checks the entry's size and CRC-32
    on the read that meets the end of its data: a mismatch, a decoding error or an archive that ends
    early makes that read return 0 and sets hasFailed(). A caller that must know whether the entry
    arrived intact reads until read() returns 0 and then asks hasFailed() and getPosition().
*/
class ZipInputStream : public juce::InputStream
{
public:
    /** Takes ownership of an entry opened by the zip library. */
    ZipInputStream (zip_file* entryToRead, juce::int64 uncompressedSize);
    ~ZipInputStream() override;

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    int read (void* destination, int count) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

    /** True once a read met a damaged entry (bad data, wrong size or CRC, archive cut short). */
    bool hasFailed() const noexcept { return failed; }

private:
    zip_file* entry;
    juce::int64 totalLength;
    juce::int64 position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipInputStream)
};

} // namespace qfl
