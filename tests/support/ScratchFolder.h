#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
/** Creates and returns a new folder in the system's temporary folder whose name is unique across
    the test processes that ctest runs side by side, and within each of them. */
juce::File makeUniqueTemporaryFolder (const juce::String& prefix);

/** A fresh folder in the system's temporary folder, deleted with everything in it on destruction. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    /** Writes bytes to a file below the folder (creating its parents) and returns the file. */
    juce::File writeFile (const juce::String& relativePath, const juce::MemoryBlock& bytes) const;
    /** Writes the bytes as the whole file, which exists afterwards even when they are none. */
    static void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);

    /** Every file and folder below the folder, as paths relative to it, sorted. */
    juce::StringArray listEverything() const;

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
} // namespace testsupport
