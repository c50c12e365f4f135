#include "core/qfl/ZipInputStream.h"

#include <zip.h>

namespace qfl
{

ZipInputStream::ZipInputStream (zip_file* entryToRead, juce::int64 uncompressedSize)
    : entry (entryToRead), totalLength (uncompressedSize)
{
    jassert (entry != nullptr);
}

ZipInputStream::~ZipInputStream()
{
    zip_fclose (entry);
}

int ZipInputStream::read (void* destination, int count)
{
    // Reads on past the declared end too: the zip library verifies the CRC only when it meets the
    // end of the entry's data, so the read that returns 0 is the one that can report a mismatch.
    if (failed || count <= 0)
        return 0;

    const auto delivered = zip_fread (entry, destination, (zip_uint64_t) count);

    if (delivered < 0)
    {
        failed = true;
        return 0;
    }

    position += delivered;
    return (int) delivered;
}

} // namespace qfl
