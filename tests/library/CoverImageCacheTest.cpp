/*
 * Checks the cover images that QFLibraryManager makes from picture files, the blurred copies it
 * keeps apart from them, and the blur itself. The cover functions are static, so one call may get
 * back what an earlier call in the test cached, and the order of calls is part of the check. The
 * written pictures have a hard edge between white and black, whose sharpness tells a cover from
 * its blurred copy. The blur test works on images in memory and needs no files.
 */
#include "library/QFImageBlur.h"
#include "library/QFLibraryManager.h"
#include "support/HostileImages.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
/** A PNG of the given size: a white square on black in its left half. */
juce::File writePicture (const testsupport::ScratchFolder& folder, const juce::String& name, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.fillRect (0, 0, width / 2, height);
    }
    const auto file = folder.getChildFile (name);
    // The stream appends to a file that already exists, so a name is used once per folder. It is
    // flushed when the function returns, before the caller reads the file.
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

int brightness (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getRed();
}
} // namespace

TEST (CoverImageCache, ACachedCoverServesHalfToTwiceItsWidth)
{
    const testsupport::ScratchFolder folder;
    const auto file = writePicture (folder, "cover.png", 400, 400);

    const auto first = QFLibraryManager::createCoverImage (file, "cover", 300, 300);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 300);

    struct Case
    {
        int width;
        int expectedWidth;
    };
    // The cached image is 300 wide and serves widths from 150 to 600, so 200 and 590 get it
    // unchanged. 140 lies below half and is made anew; being last, it leaves the other requests to
    // meet the 300 wide image.
    const Case cases[] = { { 200, 300 }, { 590, 300 }, { 300, 300 }, { 140, 140 } };
    for (const auto& c : cases)
    {
        const auto image = QFLibraryManager::createCoverImage (file, "cover", c.width, c.width);
        EXPECT_EQ (image.getWidth(), c.expectedWidth) << c.width;
    }

    // Another name is another entry; a file that does not load gives an invalid image.
    EXPECT_EQ (QFLibraryManager::createCoverImage (file, "icon", 200, 200).getWidth(), 200);
    EXPECT_FALSE (
        QFLibraryManager::createCoverImage (folder.getChildFile ("missing.png"), "cover", 200, 200).isValid());
    // A zero size gives no image even though this file and name were loaded before.
    EXPECT_FALSE (QFLibraryManager::createCoverImage (file, "cover", 0, 0).isValid());
}

TEST (CoverImageCache, TheBlurredCoverIsCachedApartFromTheCover)
{
    const testsupport::ScratchFolder folder;
    const auto file = writePicture (folder, "blur.png", 200, 100);

    // Copies of a juce::Image share their pixels, so a blur done in place on the cached cover
    // would show in the cover asked for next.
    const auto blurred = QFLibraryManager::createBlurredImage (file, "cover", "blurred", 200, 100);
    const auto cover = QFLibraryManager::createCoverImage (file, "cover", 200, 100);
    ASSERT_TRUE (blurred.isValid());
    ASSERT_TRUE (cover.isValid());

    // The edge between white and black is softened in the blurred copy only.
    EXPECT_EQ (brightness (cover, 99, 50), 255);
    EXPECT_EQ (brightness (cover, 100, 50), 0);
    EXPECT_LT (brightness (blurred, 99, 50), 255);
    EXPECT_GT (brightness (blurred, 100, 50), 0);
    // Columns 10 and 190 lie about 90 pixels from the edge, out of the blur's reach, so they keep
    // pure white and black.
    EXPECT_EQ (brightness (blurred, 10, 50), 255);
    EXPECT_EQ (brightness (blurred, 190, 50), 0);

    // 150 lies between half and twice 200, so the cached blurred copy comes back at its own width.
    const auto again = QFLibraryManager::createBlurredImage (file, "cover", "blurred", 150, 75);
    EXPECT_EQ (again.getWidth(), 200);
    EXPECT_EQ (brightness (again, 99, 50), brightness (blurred, 99, 50));
    EXPECT_FALSE (
        QFLibraryManager::createBlurredImage (folder.getChildFile ("none.png"), "cover", "blurred", 10, 10).isValid());
}

TEST (ImageBlur, ConstantStaysAndAnImpulseSpreadsSymmetrically)
{
    for (auto format : { juce::Image::SingleChannel, juce::Image::RGB, juce::Image::ARGB })
    {
        juce::Image constant (format, 30, 20, false);
        constant.clear (constant.getBounds(), juce::Colour (0xff808080));
        // Read back from the image instead of compared with the grey above, because a single
        // channel image keeps no colour.
        const auto before = constant.getPixelAt (7, 7);
        QFImageBlur::apply (constant, 5);
        // The border pixels are included: a blur that took the outside as black would darken them.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ (constant.getPixelAt (x, y), before) << (int) format << " at " << x << "," << y;

        juce::Image impulse (format, 41, 41, true);
        impulse.setPixelAt (20, 20, juce::Colours::white);
        QFImageBlur::apply (impulse, 4);
        // RGB keeps its level in the colour; the others in the alpha.
        const auto level = [&] (int x, int y)
        {
            const auto pixel = impulse.getPixelAt (x, y);
            return format == juce::Image::RGB ? pixel.getRed() : pixel.getAlpha();
        };
        EXPECT_LT (level (20, 20), 255) << (int) format;
        EXPECT_GT (level (20, 20), level (21, 20)) << (int) format;
        // A radius of 4 spreads the impulse from column 20 to column 24 and no further.
        EXPECT_GT (level (24, 20), 0) << (int) format;
        EXPECT_EQ (level (25, 20), 0) << (int) format;
        for (int d = 1; d <= 6; ++d)
        {
            EXPECT_EQ (level (20 - d, 20), level (20 + d, 20)) << d;
            EXPECT_EQ (level (20, 20 - d), level (20, 20 + d)) << d;
            EXPECT_EQ (level (20 - d, 20 - d), level (20 + d, 20 + d)) << d;
        }
    }
}

TEST (CoverImageCache, HostileFilesGiveNoImage)
{
    const testsupport::ScratchFolder folder;
    const auto picture = testsupport::makeTestPicture (48, 32);

    // Positive controls: the framework's own files of both kinds load.
    for (const auto& [name, bytes] : { std::pair ("good.png", testsupport::encodedPng (picture)),
                                       std::pair ("good.jpg", testsupport::encodedJpeg (picture)) })
    {
        const auto file = folder.writeFile (name, bytes);
        EXPECT_EQ (QFLibraryManager::createCoverImage (file, "cover", 48, 32).getBounds(), picture.getBounds()) << name;
    }

    for (const auto& hostile : testsupport::hostileImages())
    {
        SCOPED_TRACE (hostile.name);
        const auto file = folder.writeFile (juce::String (hostile.name) + ".png", hostile.bytes);
        EXPECT_FALSE (QFLibraryManager::createCoverImage (file, "cover", 200, 200).isValid());
        // Asked for after the cover has failed, so that failure must not leave an entry from which
        // a blurred copy could be made.
        EXPECT_FALSE (QFLibraryManager::createBlurredImage (file, "cover", "blurred", 200, 200).isValid());
    }
}
