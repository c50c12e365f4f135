/*
 * Makes the icon of a stored pack from a chosen image on a pool thread. runJob loads the image,
 * writeIcon scales it and writes a PNG, and install swaps it into the manager's pack list under
 * the lock, then tells the listeners and saves the content. Loading and scaling run without the
 * lock, so the list can change in the meantime.
 */
#include "library/QFCreatePackImageJob.h"

#include "core/qfl/GuardedImage.h"
#include "core/qfl/SafePath.h"
#include "session/QFPopupController.h"

namespace
{
const juce::String unnamedImageFile ("img");
const juce::String pngExtension (".png");
} // namespace

QFLibraryManager::CreatePackImageJob::CreatePackImageJob (QFLibraryManager& owner, QFPopupController& popupController,
                                                          juce::int16 index, juce::String name, juce::File source,
                                                          juce::Image chosen)
    : juce::ThreadPoolJob (jobName),
      manager (owner),
      popups (popupController),
      packIndex (index),
      packName (std::move (name)),
      file (std::move (source)),
      image (std::move (chosen))
{
}

juce::ThreadPoolJob::JobStatus QFLibraryManager::CreatePackImageJob::runJob()
{
    const auto loaded = image.isValid() ? image : qfl::GuardedImage::loadFrom (file);
    // An empty file stands for a failed load as well as a failed write, so one branch below
    // reports both.
    const auto target = loaded.isValid() ? writeIcon (loaded) : juce::File();

    if (target == juce::File())
        popups.addPopupMessage (QFPopupType::failedToLoadImage, {});
    else if (! install (target))
        target.deleteFile(); // the pack went while the icon was made: nobody names the file

    manager.jobEnded (this);
    return jobHasFinished;
}

juce::Rectangle<int> QFLibraryManager::CreatePackImageJob::getIconSize (int width, int height)
{
    // The smaller ratio belongs to the longer side. If packIconSize were 100, a 400 by 200 image
    // would give 0.5 and 0.25, take 0.25 and become 100 by 50. Both sides must be above zero.
    const auto scale = juce::jmin (packIconSize / (float) height, packIconSize / (float) width);
    // A very thin image would round to 0 on its short side, which no image can have, so 1 is the
    // least.
    return { juce::jmax (1, juce::roundToInt ((float) width * scale)),
             juce::jmax (1, juce::roundToInt ((float) height * scale)) };
}

juce::File QFLibraryManager::CreatePackImageJob::writeIcon (const juce::Image& loaded) const
{
    // Just the stem is kept because the result is a PNG: photo.jpg becomes photo.png.
    const auto stem = file.getFileNameWithoutExtension();
    const auto& folder = manager.getImageCacheFolder();
    const auto named =
        qfl::SafePath::isSafeName (stem) ? qfl::SafePath::join (folder, stem + pngExtension) : juce::File();
    const auto target =
        (named == juce::File() ? folder.getChildFile (unnamedImageFile + pngExtension) : named).getNonexistentSibling();

    const auto size = getIconSize (loaded.getWidth(), loaded.getHeight());
    const auto scaled = loaded.rescaled (size.getWidth(), size.getHeight(), juce::Graphics::mediumResamplingQuality);
    return writePng (scaled, target) ? target : juce::File();
}

bool QFLibraryManager::CreatePackImageJob::install (const juce::File& target)
{
    juce::String previous;
    {
        const juce::ScopedLock sl (manager.lock);
        auto& packs = manager.packs;
        // Index and name must both match. If a pack before this one was removed, the index now
        // holds another pack or lies past the end, and the icon would land on the wrong one.
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size())
            || packs[(size_t) packIndex].name != packName)
            return false;

        auto& icon = packs[(size_t) packIndex].icon;
        previous = icon.fileName;
        icon = { target.getFileName(),
                 [target] (int width, int height) { return createCoverImage (target, iconImageName, width, height); } };
        // Follows the swap, so this pack no longer names the old file when its deletion is
        // considered.
        manager.deleteUnusedImage (previous);
    }

    // The local copy lets the callback carry the index by value instead of a pointer to this job.
    const auto index = packIndex;
    manager.listeners.call ([index] (Listener& l) { l.packIconChanged (index); });
    manager.saveContent();
    return true;
}
