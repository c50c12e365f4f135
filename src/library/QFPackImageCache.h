#pragma once

#include "library/QFLibraryManager.h"

#include <memory>
#include <vector>

/** The pack images: the image cache folder their files lie in, their scaled and blurred copies in
    the process-wide image cache, and the deletion of files no pack names any more. The packs are
    the manager's; the lookups take its lock. */
class QFPackImageCache
{
public:
    using Pack = QFLibraryManager::Pack;

    QFPackImageCache (juce::CriticalSection& managerLock, const std::vector<Pack>& packs,
                      const std::unique_ptr<Pack>& cachedPack);

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getImageFile (const juce::String& fileName) const;
    /** Deletes an image file of the cache that no pack names any more. */
    void deleteUnusedImage (const juce::String& fileName);

    /** The image file a pack names; an empty file for a name that is not a single file name, so
        that nothing outside the cache folder is ever read or deleted. */
    static juce::File imageFileIn (const juce::File& imageFolder, const juce::String& fileName);

    /** The image of a file at the given size, through the process-wide image cache: an image
        cached under the file and name is reused unscaled while its width is 0.5 to 2 times the
        requested one. Invalid (and not cached) when the file does not load or its guarded decode
        refuses it. */
    static juce::Image createCoverImage (const juce::File& file, const juce::String& name, int width, int height);
    /** The cover image blurred, cached under the file and blurName. */
    static juce::Image createBlurredImage (const juce::File& file, const juce::String& name,
                                           const juce::String& blurName, int width, int height);
    /** The embedded default cover at its own size; invalid while no image table is alive. */
    static juce::Image defaultCoverImage();
    /** Writes an image as PNG to a new file; false (and no file) when that fails. */
    static bool writePng (const juce::Image& image, const juce::File& target);

private:
    /** True when a pack or the pack being edited names the image file; the caller holds the lock. */
    bool isImageInUse (const juce::String& fileName) const;

    juce::CriticalSection& lock;
    const std::vector<Pack>& packs;
    const std::unique_ptr<Pack>& cachedPack;
    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (QFPackImageCache)
};
