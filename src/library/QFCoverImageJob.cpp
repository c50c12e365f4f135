/*
 * Gives the pack being edited a new cover on a pool thread. runJob checks that the image loads,
 * makeCoverFile puts a file into the image cache, and install points the edited pack at that file
 * under the manager's lock. The decoding and file work come before the lock is taken, so the pack
 * can be closed or replaced meanwhile. For that reason install compares the session first, and a
 * refusal makes runJob delete the new file.
 */
#include "library/QFCoverImageJob.h"
#include "core/qfl/GuardedImage.h"
#include "core/qfl/SafePath.h"
#include "session/QFPopupController.h"

namespace
{
// Stands in when there is no source file or when join gives an empty file for its name.
const juce::String unnamedImageFile ("img.png");
} // namespace

QFLibraryManager::CoverImageJob::CoverImageJob (QFLibraryManager& owner, QFPopupController& popupController,
                                                juce::uint32 editorSession, juce::File source, juce::Image chosen)
    : juce::ThreadPoolJob ("lambda"),
      manager (owner),
      popups (popupController),
      session (editorSession),
      file (std::move (source)),
      image (std::move (chosen))
{
}

juce::ThreadPoolJob::JobStatus QFLibraryManager::CoverImageJob::runJob()
{
    // An image handed in wins over the file. When the file is then copied, this decode serves just
    // as the check that it loads.
    const auto loaded = image.isValid() ? image : qfl::GuardedImage::loadFrom (file);
    if (! loaded.isValid())
        popups.addPopupMessage (QFPopupType::failedToLoadImage, {});
    else if (const auto target = makeCoverFile (loaded); target != juce::File() && ! install (target))
        target.deleteFile();

    // Comes last, after the final use of the job's members.
    manager.jobEnded (this);
    return jobHasFinished;
}

juce::File QFLibraryManager::CoverImageJob::makeCoverFile (const juce::Image& loaded) const
{
    // Always a new file, so that no other pack's cover (nor the source itself) is ever replaced.
    const auto hasSource = file.existsAsFile();
    const auto named =
        hasSource ? qfl::SafePath::join (manager.getImageCacheFolder(), file.getFileName()) : juce::File();
    const auto target = (named == juce::File() ? manager.getImageCacheFolder().getChildFile (unnamedImageFile) : named)
                            .getNonexistentSibling();

    if (hasSource && file.copyFileTo (target))
        return target;
    // A failed copy may leave part of a file behind, so it is cleared before the PNG is written
    // under the same name.
    target.deleteFile();
    return writePng (loaded, target) ? target : juce::File();
}

bool QFLibraryManager::CoverImageJob::install (const juce::File& target)
{
    juce::String replacedCover;
    {
        const juce::ScopedLock sl (manager.lock);
        auto& edited = manager.cachedPack;
        // A pack may be open again, but in another session: a job queued in session 3 that ends in
        // session 4 must not touch that pack's cover.
        if (edited == nullptr || manager.cachedPackSession != session)
            return false;

        replacedCover = edited->cover.fileName;
        const auto name = target.getFileName();
        // Both lambdas hold target by value because they stay with the pack after this job is
        // gone.
        edited->cover = { name, [target] (int width, int height)
                          { return createCoverImage (target, coverImageName, width, height); } };
        edited->blurredCover = { name, [target] (int width, int height) {
                                    return createBlurredImage (target, coverImageName, blurredImageName, width, height);
                                } };
    }
    // An earlier choice of this edit that no stored pack names would be left behind.
    manager.deleteUnusedImage (replacedCover);
    // Runs after the lock's scope has ended, so install no longer holds it during this call.
    manager.cachedPackUpdated();
    return true;
}
