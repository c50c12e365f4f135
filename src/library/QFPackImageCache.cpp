/*
 * Keeps pack images on disk and their scaled and blurred versions in JUCE's in-memory image cache.
 * createBlurredImage builds on createCoverImage, and each stores its result under a key made of
 * the file path and a name. The requested size is not part of that key, so isReusable decides
 * whether a cached image is close enough. On disk, a file is deleted only when neither the pack
 * list nor the edited pack names it.
 */
#include "library/QFPackImageCache.h"

#include "core/QFDefaultFolders.h"
#include "core/QFImages.h"
#include "core/qfl/GuardedImage.h"
#include "core/qfl/SafePath.h"
#include "library/QFImageBlur.h"

namespace
{
/** The embedded cover shown while no pack is current. */
constexpr const char* defaultCoverKey = "Plinkmoor_INIT";

/** A cached image serves requests from half to twice its own width. */
bool isReusable (const juce::Image& cached, int width)
{
    if (! cached.isValid())
        return false;
    // The width must not be zero; both callers rule that out first. For a request of 200, a cached
    // width of 300 gives 1.5 and is reused, while 500 gives 2.5 and is not.
    const auto ratio = (double) cached.getWidth() / (double) width;
    return ratio >= 0.5 && ratio <= 2.0;
}

juce::int64 imageCacheKey (const juce::File& file, const juce::String& name)
{
    return (file.getFullPathName() + name).hashCode64();
}
} // namespace

// The lock and the edited pack's pointer cannot be copied, so they are held by reference and must
// outlive this object.
QFPackImageCache::QFPackImageCache (juce::CriticalSection& managerLock, const std::vector<Pack>& packList,
                                    const std::unique_ptr<Pack>& editedPack)
    : lock (managerLock),
      packs (packList),
      cachedPack (editedPack),
      folder (QFDefaultFolders::get().presetsFolder.getChildFile ("ImageCache"))
{
}

juce::File QFPackImageCache::imageFileIn (const juce::File& imageFolder, const juce::String& fileName)
{
    return qfl::SafePath::join (imageFolder, fileName);
}

juce::File QFPackImageCache::getImageFile (const juce::String& fileName) const
{
    return imageFileIn (folder, fileName);
}

bool QFPackImageCache::isImageInUse (const juce::String& fileName) const
{
    const auto names = [&fileName] (const Pack& pack)
    { return pack.icon.fileName == fileName || pack.cover.fileName == fileName; };
    // cachedPack is checked as well, since the pack being edited may name images that the list
    // does not. No lock is taken here; deleteUnusedImage holds it around the call.
    return std::any_of (packs.begin(), packs.end(), names) || (cachedPack != nullptr && names (*cachedPack));
}

void QFPackImageCache::deleteUnusedImage (const juce::String& fileName)
{
    // Images are never shared knowingly, but an index written elsewhere may name one file twice.
    const juce::ScopedLock sl (lock);
    // The lock covers both the check and the deletion. A caller has to take the name out of its
    // pack first, or the file still counts as in use.
    const auto file = getImageFile (fileName);
    if (file.existsAsFile() && ! isImageInUse (fileName))
        file.deleteFile();
}

//==================================================================================================

juce::Image QFPackImageCache::createCoverImage (const juce::File& file, const juce::String& name, int width, int height)
{
    if (width < 1 || height < 1)
        return {};

    const auto key = imageCacheKey (file, name);
    // A hit is returned at its cached size, so the result may differ from the requested width and
    // height.
    if (auto cached = juce::ImageCache::getFromHashCode (key); isReusable (cached, width))
        return cached;

    const auto loaded = qfl::GuardedImage::loadFrom (file);
    if (! loaded.isValid())
        return {};

    auto image = loaded.rescaled (width, height, juce::Graphics::mediumResamplingQuality);
    juce::ImageCache::addImageToCache (image, key);
    return image;
}

juce::Image QFPackImageCache::createBlurredImage (const juce::File& file, const juce::String& name,
                                                  const juce::String& blurName, int width, int height)
{
    // blurName must differ from name; otherwise the sharp and the blurred image would share one
    // key.
    const auto key = imageCacheKey (file, blurName);
    if (auto cached = juce::ImageCache::getFromHashCode (key); width > 0 && isReusable (cached, width))
        return cached;

    // Sizes below 1 are caught in this call, which then returns an invalid image.
    const auto cover = createCoverImage (file, name, width, height);
    if (! cover.isValid())
        return {};

    // The cover itself stays cached unblurred: the blur works on a private copy of its pixels.
    auto blurred = cover.createCopy();
    QFImageBlur::apply (blurred, QFLibraryManager::coverBlurRadius);
    juce::ImageCache::addImageToCache (blurred, key);
    return blurred;
}

juce::Image QFPackImageCache::defaultCoverImage()
{
    const auto* drawable = QFImages::getDrawable (defaultCoverKey);
    if (drawable == nullptr)
        return {};
    // A bitmap is handed out at its own size; anything else is drawn into a new image below.
    if (const auto* picture = dynamic_cast<const juce::DrawableImage*> (drawable))
        return picture->getImage();

    const auto bounds = drawable->getDrawableBounds().getSmallestIntegerContainer();
    // At least one pixel each way, because an image of zero size would be invalid. The image
    // starts out fully transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), true);
    juce::Graphics g (image);
    // Shifts the drawing to the image's origin: bounds starting at (10, 5) are drawn at (-10, -5).
    drawable->drawAt (g, (float) -bounds.getX(), (float) -bounds.getY(), 1.0f);
    return image;
}

bool QFPackImageCache::writePng (const juce::Image& image, const juce::File& target)
{
    bool written = false;
    {
        // The inner scope closes the stream before a failed file is deleted, as an open file may
        // refuse deletion. The target should not exist yet, because juce::FileOutputStream appends
        // to an existing file.
        juce::FileOutputStream out (target);
        written = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        // Buffered bytes may reach the disk only now, so the status is read after the flush to
        // catch a full disk.
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (! written)
        target.deleteFile();
    return written;
}
