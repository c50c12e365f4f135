#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace testsupport
{
/** Builds zip archives of stored entries byte by byte, for names and record forms that a regular
    writer would not produce. */
class CraftedZip
{
public:
    struct Entry
    {
        std::string name; // raw bytes, written as they are
        std::string data;
    };

    /** Which records carry zip64 forms. */
    enum class Zip64
    {
        none,
        everywhere ///< sizes and offsets saturated in the headers, true values in zip64 extra
                   ///< fields, plus the zip64 end record and its locator
    };

    static juce::MemoryBlock build (const std::vector<Entry>& entries, Zip64 zip64 = Zip64::none);

    /** Overwrites the size an entry of a Zip64::everywhere archive declares in its zip64 extra
        fields; false when the entry's fields are not found. */
    static bool declareSize (juce::MemoryBlock& zip, const std::string& name, juce::uint64 size);

    /** The CRC-32 the zip format uses. */
    static juce::uint32 crc32 (const void* data, size_t size);
};
} // namespace testsupport
