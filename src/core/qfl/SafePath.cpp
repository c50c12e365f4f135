/*
 * Turns outside names into paths within a given folder. A name is first checked as text, then
 * joined, and the result is resolved on disk and compared with the resolved folder. Failures of
 * either check come back as an empty file, which callers must test for.
 */
#include "core/qfl/SafePath.h"

#include <filesystem>

namespace qfl
{
namespace
{
namespace fs = std::filesystem;

/** The path as the disk resolves it; empty when it cannot be resolved. */
fs::path resolved (const juce::File& file)
{
    std::error_code error;
    // Resolves symbolic links in the part that exists and only tidies the rest, so a file that is
    // yet to be created can be checked too.
    auto path = fs::weakly_canonical (fs::path (file.getFullPathName().toStdString()), error);
    return error ? fs::path() : path;
}

/** The path of inner relative to outer: empty when either cannot be resolved. */
fs::path relativeTo (const juce::File& inner, const juce::File& outer)
{
    if (inner == juce::File() || outer == juce::File())
        return {};
    const auto innerPath = resolved (inner);
    const auto outerPath = resolved (outer);
    if (innerPath.empty() || outerPath.empty())
        return {};
    // For the folder /a/b, /a/b/c gives "c", /a/x gives "../x" and the folder itself gives ".".
    return innerPath.lexically_relative (outerPath);
}

bool leavesFolder (const fs::path& relative)
{
    // Compares the whole first component, so an entry named "..data" still counts as inside.
    return relative.empty() || *relative.begin() == "..";
}

bool hasControlCharacter (const juce::String& name)
{
    for (auto character = name.getCharPointer(); ! character.isEmpty(); ++character)
        if (*character < 0x20 || *character == 0x7f)
            return true;
    return false;
}
} // namespace

bool SafePath::isSafeName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~') || name.containsAnyOf ("/\\"))
        return false;

    const bool startsWithDrive = juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':';
    // The limit counts bytes, not characters: 200 two-byte characters take 400.
    return ! startsWithDrive && ! hasControlCharacter (name) && name.getNumBytesAsUTF8() <= maxNameBytes;
}

juce::File SafePath::join (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || ! isSafeName (name))
        return {};
    const auto joined = folder.getChildFile (name);
    // A plain name may still be a symbolic link that leads out, which only the resolved path
    // shows.
    return isInside (joined, folder) ? joined : juce::File();
}

juce::File SafePath::joinRelative (const juce::File& folder, const juce::String& relativePath)
{
    // A folder's own entry ends with its separator.
    const auto path = relativePath.endsWithChar ('/') || relativePath.endsWithChar ('\\')
                          ? relativePath.dropLastCharacters (1)
                          : relativePath;
    // Empty tokens are kept, so a leading or doubled separator yields an empty part, which
    // isSafeName refuses.
    const auto parts = juce::StringArray::fromTokens (path, "/\\", {});
    if (folder == juce::File() || parts.isEmpty())
        return {};

    auto joined = folder;
    for (const auto& part : parts)
    {
        if (! isSafeName (part))
            return {};
        joined = joined.getChildFile (part);
    }
    return isInside (joined, folder) ? joined : juce::File();
}

bool SafePath::isInside (const juce::File& inner, const juce::File& outer)
{
    const auto relative = relativeTo (inner, outer);
    return ! leavesFolder (relative) && relative != ".";
}

bool SafePath::isSameOrInside (const juce::File& file, const juce::File& folder)
{
    return ! leavesFolder (relativeTo (file, folder));
}

} // namespace qfl
