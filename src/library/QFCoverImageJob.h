#pragma once

#include "library/QFLibraryManager.h"

class QFPopupController;

/** Copies a chosen cover byte for byte into a new file of the image cache (or writes the image as
    PNG when there is no file or the copy fails) and makes it the cover of the pack being edited.
    A file that does not load (or that its guarded decode refuses) raises the image popup; other
    failures are silent. Every failure leaves the cover as it was; a file made for a pack editor
    session that has ended is deleted again. */
class QFLibraryManager::CoverImageJob : public juce::ThreadPoolJob
{
public:
    CoverImageJob (QFLibraryManager& manager, QFPopupController& popups, juce::uint32 editorSession, juce::File file,
                   juce::Image image);

    JobStatus runJob() override;

private:
    /** The new cover file; an empty file when none was made. */
    juce::File makeCoverFile (const juce::Image& loaded) const;
    bool install (const juce::File& target);

    QFLibraryManager& manager;
    QFPopupController& popups;
    const juce::uint32 session;
    const juce::File file;
    const juce::Image image;
};
