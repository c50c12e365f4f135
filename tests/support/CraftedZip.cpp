/*
 * Builds a zip archive in memory with its entries stored uncompressed, either plain or with zip64
 * fields throughout, however small the data. Local headers and data come first, then the directory
 * that points back at them, then the end records that point at the directory, so each part needs
 * offsets noted while the earlier ones were written. declareSize can afterwards overwrite the size
 * claimed for an entry of a zip64 archive, leaving its data alone.
 */
#include "support/CraftedZip.h"

#include <zlib.h>

namespace testsupport
{
namespace
{
constexpr juce::uint32 saturated32 = 0xffffffff;
constexpr juce::uint16 saturated16 = 0xffff;
constexpr juce::uint16 zip64Version = 45;
constexpr juce::uint16 plainVersion = 10;
constexpr juce::uint16 dosTime = (12 << 11) | (30 << 5);               // 12:30:00
constexpr juce::uint16 dosDate = ((2021 - 1980) << 9) | (6 << 5) | 15; // 2021-06-15

// Appends numbers in little-endian order, as the zip format wants them; position is the offset
// from the archive's start.
class Bytes
{
public:
    void u16 (juce::uint16 v) { block.writeShort ((short) v); }
    void u32 (juce::uint32 v) { block.writeInt ((int) v); }
    void u64 (juce::uint64 v) { block.writeInt64 ((juce::int64) v); }
    void raw (const std::string& s) { block.write (s.data(), s.size()); }
    juce::uint64 position() { return (juce::uint64) block.getPosition(); }
    juce::MemoryBlock take() { return block.getMemoryBlock(); }

private:
    juce::MemoryOutputStream block;
};

/** The fields from the flags to the name length, alike in local header and directory record. */
void writeSharedFields (Bytes& out, const CraftedZip::Entry& entry, bool zip64)
{
    out.u16 (0); // flags
    out.u16 (0); // stored
    out.u16 (dosTime);
    out.u16 (dosDate);
    out.u32 (CraftedZip::crc32 (entry.data.data(), entry.data.size()));
    // The saturated value sends a reader to the zip64 extra field for the real size.
    out.u32 (zip64 ? saturated32 : (juce::uint32) entry.data.size());
    out.u32 (zip64 ? saturated32 : (juce::uint32) entry.data.size());
    out.u16 ((juce::uint16) entry.name.size());
}

void writeLocalHeader (Bytes& out, const CraftedZip::Entry& entry, bool zip64)
{
    out.u32 (0x04034b50);
    out.u16 (zip64 ? zip64Version : plainVersion);
    writeSharedFields (out, entry, zip64);
    // Length of the extra field: two 16-bit words and two 64-bit sizes, 2 + 2 + 8 + 8 = 20.
    out.u16 (zip64 ? 20 : 0);
    out.raw (entry.name);
    if (zip64)
    {
        out.u16 (0x0001);
        out.u16 (16);
        out.u64 (entry.data.size());
        out.u64 (entry.data.size());
    }
}

void writeDirectoryRecord (Bytes& out, const CraftedZip::Entry& entry, juce::uint64 localOffset, bool zip64)
{
    out.u32 (0x02014b50);
    out.u16 (zip64 ? zip64Version : plainVersion); // made by
    out.u16 (zip64 ? zip64Version : plainVersion); // needed
    writeSharedFields (out, entry, zip64);
    // Eight more than in the local header, for the entry's offset.
    out.u16 (zip64 ? 28 : 0);
    out.u16 (0); // comment
    out.u16 (0); // disk
    out.u16 (0); // internal attributes
    out.u32 (0); // external attributes
    out.u32 (zip64 ? saturated32 : (juce::uint32) localOffset);
    out.raw (entry.name);
    if (zip64)
    {
        out.u16 (0x0001);
        out.u16 (24);
        out.u64 (entry.data.size());
        out.u64 (entry.data.size());
        out.u64 (localOffset);
    }
}

void writeZip64End (Bytes& out, juce::uint64 count, juce::uint64 directoryStart, juce::uint64 directorySize)
{
    // Noted before writing, because the locator after the record must point at its start.
    const auto recordStart = out.position();
    out.u32 (0x06064b50);
    // Counts what follows this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    out.u64 (44); // size of the rest of the record
    out.u16 (zip64Version);
    out.u16 (zip64Version);
    out.u32 (0);
    out.u32 (0);
    out.u64 (count);
    out.u64 (count);
    out.u64 (directorySize);
    out.u64 (directoryStart);

    out.u32 (0x07064b50);
    out.u32 (0);
    out.u64 (recordStart);
    out.u32 (1);
}
} // namespace

juce::MemoryBlock CraftedZip::build (const std::vector<Entry>& entries, Zip64 zip64Form)
{
    const auto zip64 = zip64Form == Zip64::everywhere;
    Bytes out;
    std::vector<juce::uint64> localOffsets;
    for (const auto& entry : entries)
    {
        // Taken before the header goes in: after a plain first entry "a.txt" of 3 bytes, the
        // second starts at 30 + 5 + 3 = 38.
        localOffsets.push_back (out.position());
        writeLocalHeader (out, entry, zip64);
        out.raw (entry.data);
    }

    const auto directoryStart = out.position();
    for (size_t i = 0; i < entries.size(); ++i)
        writeDirectoryRecord (out, entries[i], localOffsets[i], zip64);
    // Measured before the end records are added, as they do not belong to the directory.
    const auto directorySize = out.position() - directoryStart;

    if (zip64)
        writeZip64End (out, entries.size(), directoryStart, directorySize);

    out.u32 (0x06054b50);
    out.u16 (0);
    out.u16 (0);
    out.u16 (zip64 ? saturated16 : (juce::uint16) entries.size());
    out.u16 (zip64 ? saturated16 : (juce::uint16) entries.size());
    out.u32 (zip64 ? saturated32 : (juce::uint32) directorySize);
    out.u32 (zip64 ? saturated32 : (juce::uint32) directoryStart);
    out.u16 (0);
    return out.take();
}

juce::uint32 CraftedZip::crc32 (const void* data, size_t size)
{
    // The inner call gives zlib's starting value; the leading colons pick zlib's function instead
    // of this one.
    return (juce::uint32)::crc32 (::crc32 (0, nullptr, 0), static_cast<const Bytef*> (data), (uInt) size);
}

bool CraftedZip::declareSize (juce::MemoryBlock& zip, const std::string& name, juce::uint64 size)
{
    // Local header (extra of 16 bytes) and directory record (extra of 24): sizes follow the name.
    for (const auto& extra : { std::string ("\x01\x00\x10\x00", 4), std::string ("\x01\x00\x18\x00", 4) })
    {
        // The extra field's id and length after the name tell the two places apart, 16 in the
        // local header and 24 in the directory.
        const auto marker = name + extra;
        const std::string bytes (static_cast<const char*> (zip.getData()), zip.getSize());
        const auto at = bytes.find (marker);
        if (at == std::string::npos)
            return false;
        auto* field = static_cast<juce::uint8*> (zip.getData()) + at + marker.size();
        // Low byte first: 258 becomes 2, 1 and six zeros. This is the uncompressed size; the
        // compressed size behind it stays as it was.
        for (int i = 0; i < 8; ++i)
            field[i] = (juce::uint8) (size >> (8 * i));
    }
    return true;
}
} // namespace testsupport
