#include "core/qfl/File.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace
{
juce::String bytes (int count, const char* text = "a")
{
    return juce::String::repeatedString (juce::String::fromUTF8 (text), count / (int) std::strlen (text));
}

/** A path of count bytes made of names of nameBytes bytes, each after a separator. */
juce::String pathOf (int count, int nameBytes, char separator = '/')
{
    juce::String path;
    while (path.getNumBytesAsUTF8() + 1 + (size_t) nameBytes <= (size_t) count)
        path << juce::String::charToString (separator) << bytes (nameBytes);
    return path + bytes (count - (int) path.getNumBytesAsUTF8());
}
} // namespace

TEST (FileLimits, PathsAndNamesFitUpToTheSystemsLimitsInBytes)
{
    const struct
    {
        const char* what;
        juce::String path;
        bool fits;
    } cases[] = {
        { "empty", {}, true },
        { "longest path", pathOf (PATH_MAX - 1, 100), true },
        { "path one byte over", pathOf (PATH_MAX, 100), false },
        { "longest name", "/folder/" + bytes (NAME_MAX), true },
        { "name one byte over", "/folder/" + bytes (NAME_MAX + 1), false },
        { "name over after a backslash", "/a.qfz\\" + bytes (NAME_MAX + 1), false },
        { "names split by backslashes", pathOf (3 * NAME_MAX, NAME_MAX - 1, '\\'), true },
        // Two bytes a character: the limits count bytes, not characters.
        { "name of two-byte characters", "/" + bytes (NAME_MAX + 1, "\xc3\xa9"), false },
        { "name of two-byte characters within", "/" + bytes (NAME_MAX - 1, "\xc3\xa9"), true },
        { "2 MB of steps", "/" + juce::String::repeatedString ("./", 1000000), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (qfl::File::fitsSystemLimits (c.path), c.fits);
        // A reference from a path beyond the limits is empty, and never parsed.
        EXPECT_EQ (qfl::File (c.path).isEmpty(), c.path.isEmpty() || ! c.fits);
    }
}
