#pragma once

#include "library/QFLibraryManager.h"

/** Copies a chosen cover byte for byte into a new file of the image cache (or writes the image as
    PNG when there is no file or the copy fails) and makes it the cover of the pack being edited.
    Failures are silent and leave the cover as it was; a file made for a pack editor session that
    has ended is deleted again. */
class QFLibraryManager::CoverImageJob : public juce::ThreadPoolJob
{
public:
    CoverImageJob (QFLibraryManager& manager, juce::uint32 editorSession, juce::File file, juce::Image image);

    JobStatus runJob() override;

private:
    /** The new cover file; an empty file when none was made. */
    juce::File makeCoverFile (const juce::Image& loaded) const;
    bool install (const juce::File& target);

    QFLibraryManager& manager;
    const juce::uint32 session;
    const juce::File file;
    const juce::Image image;
};
