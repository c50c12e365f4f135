#pragma once

#include <juce_core/juce_core.h>

namespace qfl
{

/** A reference to a file: the URL it was chosen by and its full path.

    Sample locations inside a sample archive keep the archive's path, a backslash and the entry
    name in their full path, so the path is kept as given and never normalised.
*/
class File
{
public:
    File() = default;

    /** From a full path; an empty path, or one beyond the system's limits, gives an empty reference. */
    explicit File (const juce::String& fullPath);

    /** From a URL (for example a file chooser's result) and its local path. */
    File (const juce::URL& url, const juce::String& localPath);

    const juce::URL& getURL() const noexcept { return url; }
    const juce::File& getFile() const noexcept { return file; }
    const juce::String& getFullPathName() const noexcept { return file.getFullPathName(); }
    bool isEmpty() const noexcept { return getFullPathName().isEmpty(); }

    /** True when a path from outside is one the system could open: at most PATH_MAX bytes of
        UTF-8 with its terminating zero, and no name between separators ('/' or '\\') longer than
        NAME_MAX bytes. Readers check a path with this before anything parses it: the framework's
        path handling takes time growing with the square of a path's steps, so a hostile path of a
        few megabytes would stall the load. Looks at no more than PATH_MAX bytes. */
    static bool fitsSystemLimits (const juce::String& path) noexcept;

private:
    static juce::File fileFromPath (const juce::String& fullPath);

    juce::URL url;
    juce::File file;
};

} // namespace qfl
