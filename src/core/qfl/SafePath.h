#pragma once

#include <juce_core/juce_core.h>

#include <climits>

namespace qfl
{

/** The one way a name that came from outside (a pack, preset, group, pattern, sample or image
    name, an index entry, a dropped file's name) becomes a path.

    juce::File::getChildFile reads a leading "~" as a home folder and an absolute path as itself,
    so a name is joined only when it is one plain component, and the result is kept only when the
    disk, its symbolic links followed, puts it inside the folder.
*/
class SafePath
{
public:
    /** The longest file name the system allows, in UTF-8 bytes. */
    static constexpr size_t maxNameBytes = NAME_MAX;

    /** True for one component that stays in its folder: not empty, ".", "..", a leading "~" or a
        drive ("C:"), no separator ("/" or "\"), no control character, and not longer than the
        system allows. */
    static bool isSafeName (const juce::String& name);

    /** folder / name, or an empty file when the name is not safe or the result leaves the folder. */
    static juce::File join (const juce::File& folder, const juce::String& name);

    /** folder / a relative path of safe names separated by "/" or "\" (stored documents may hold
        either), or an empty file when any part is not safe or the result leaves the folder. */
    static juce::File joinRelative (const juce::File& folder, const juce::String& relativePath);

    /** True when inner lies strictly inside outer as the disk resolves both: symbolic links are
        followed as far as they exist, so a link inside the folder that leads out is outside. */
    static bool isInside (const juce::File& inner, const juce::File& outer);

    /** True when the file is the folder itself or inside it, as the disk resolves both. */
    static bool isSameOrInside (const juce::File& file, const juce::File& folder);
};

} // namespace qfl
