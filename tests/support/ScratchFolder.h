#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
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

    /** Every file and folder below the folder, as paths relative to it, sorted. */
    juce::StringArray listEverything() const;

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
} // namespace testsupport
