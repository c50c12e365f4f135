/*
 * Builds file references, turning an empty or over-long path into an empty juce::File before the
 * framework parses it.
 */
#include "core/qfl/File.h"

#include <climits>

namespace qfl
{

File::File (const juce::String& fullPath) : file (fileFromPath (fullPath))
{
    if (! file.getFullPathName().isEmpty())
        url = juce::URL (file);
}

// The URL is kept even when the local path is refused; isEmpty looks at the path alone.
File::File (const juce::URL& urlToUse, const juce::String& localPath) : url (urlToUse), file (fileFromPath (localPath))
{
}

juce::File File::fileFromPath (const juce::String& fullPath)
{
    return fullPath.isEmpty() || ! fitsSystemLimits (fullPath) ? juce::File() : juce::File (fullPath);
}

bool File::fitsSystemLimits (const juce::String& path) noexcept
{
    // The framework keeps its strings as UTF-8, so this reads the bytes without converting them.
    const auto* bytes = path.toRawUTF8();
    size_t nameBytes = 0;
    for (size_t total = 0; bytes[total] != 0; ++total)
    {
        // Leaves room for the terminating zero: if PATH_MAX is 4096, 4095 bytes pass and 4096
        // fail.
        if (total + 1 >= (size_t) PATH_MAX)
            return false;
        const auto byte = bytes[total];
        nameBytes = byte == '/' || byte == '\\' ? 0 : nameBytes + 1;
        if (nameBytes > (size_t) NAME_MAX)
            return false;
    }
    return true;
}

} // namespace qfl
