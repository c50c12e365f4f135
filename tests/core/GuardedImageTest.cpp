/*
 * Checks the image decoder that stands between untrusted bytes and the framework. Good PNG and
 * JPEG data must give the right pixels, while hostile data, other formats, folders and missing
 * files must give an invalid image. The size rule is tested by itself and then once with a real
 * picture.
 */
#include "core/qfl/GuardedImage.h"
#include "support/HostileImages.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
juce::Image decoded (const juce::MemoryBlock& bytes)
{
    return qfl::GuardedImage::decode (bytes.getData(), bytes.getSize());
}

/** A PNG of a picture whose alpha and colours tell a wrong byte order or missing premultiplication. */
juce::Image makeTranslucentPicture()
{
    juce::Image image (juce::Image::ARGB, 3, 2, true);
    // The top row is opaque red, green and blue, so swapping red and blue turns the first pixel
    // into the third. The bottom row has half, no and quarter alpha, where a missing
    // premultiplication shows.
    image.setPixelAt (0, 0, juce::Colour (0xffff0000));
    image.setPixelAt (1, 0, juce::Colour (0xff00ff00));
    image.setPixelAt (2, 0, juce::Colour (0xff0000ff));
    image.setPixelAt (0, 1, juce::Colour (0x80ffffff));
    image.setPixelAt (1, 1, juce::Colour (0x00000000));
    image.setPixelAt (2, 1, juce::Colour (0x40204080));
    return image;
}
} // namespace

TEST (GuardedImage, DecodesPngAsTheFrameworkDoes)
{
    const auto picture = makeTranslucentPicture();
    const auto png = testsupport::encodedPng (picture);
    const auto ours = decoded (png);
    // The framework's decoder is the reference, not the picture, because premultiplied storage
    // rounds colours: at alpha 0x40 a red of 0x20 is kept as about 8.
    const auto theirs = juce::PNGImageFormat().decodeImage (*std::make_unique<juce::MemoryInputStream> (png, false));
    ASSERT_EQ (ours.getBounds(), picture.getBounds());
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            EXPECT_EQ (ours.getPixelAt (x, y).getARGB(), theirs.getPixelAt (x, y).getARGB()) << x << "," << y;
}

TEST (GuardedImage, DecodesJpegCloseToThePicture)
{
    juce::Image picture (juce::Image::RGB, 32, 16, true);
    juce::Graphics (picture).fillAll (juce::Colour (0xff3080c0));
    const auto image = decoded (testsupport::encodedJpeg (picture));
    ASSERT_EQ (image.getBounds(), picture.getBounds());
    // JPEG is lossy, so one pixel of a flat colour is compared within 4 steps. The format has no
    // alpha, hence exactly 255.
    const auto centre = image.getPixelAt (16, 8);
    EXPECT_NEAR (centre.getRed(), 0x30, 4);
    EXPECT_NEAR (centre.getGreen(), 0x80, 4);
    EXPECT_NEAR (centre.getBlue(), 0xc0, 4);
    EXPECT_EQ (centre.getAlpha(), 255);
}

TEST (GuardedImage, RefusesHostileDataFromMemoryAndFiles)
{
    const testsupport::ScratchFolder folder;
    for (const auto& hostile : testsupport::hostileImages())
    {
        SCOPED_TRACE (hostile.name);
        EXPECT_FALSE (decoded (hostile.bytes).isValid());
        // The same bytes go through the file entry too, as both ways in must refuse them.
        EXPECT_FALSE (qfl::GuardedImage::loadFrom (folder.writeFile ("hostile", hostile.bytes)).isValid());
    }

    // Formats other than PNG and JPEG are never handed to a decoder.
    EXPECT_FALSE (decoded (juce::MemoryBlock ("GIF89a\x01\x00\x01\x00", 10)).isValid());
    // Nor anything that is not a regular file.
    EXPECT_FALSE (qfl::GuardedImage::loadFrom (folder.getFolder()).isValid());
    EXPECT_FALSE (qfl::GuardedImage::loadFrom (folder.getChildFile ("missing.png")).isValid());
}

TEST (GuardedImage, SizesUpToTheLimitsPass)
{
    using qfl::GuardedImage;
    struct Case
    {
        juce::int64 width, height;
        bool allowed;
    };
    // The integer division rounds down, so the second case has the longest side and still no more
    // than maxPixels. The square of maxSide passes the side limit but has too many pixels, so both
    // limits are needed.
    const Case cases[] = {
        { 1, 1, true },
        { GuardedImage::maxSide, GuardedImage::maxPixels / GuardedImage::maxSide, true },
        { GuardedImage::maxSide + 1, 1, false },
        { 1, GuardedImage::maxSide + 1, false },
        { GuardedImage::maxSide, GuardedImage::maxSide, false },
        { 0, 10, false },
        { 10, -1, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GuardedImage::isSizeAllowed (c.width, c.height), c.allowed) << c.width << " x " << c.height;

    // A real file at the side limit decodes.
    const auto wide =
        decoded (testsupport::encodedPng (juce::Image (juce::Image::ARGB, GuardedImage::maxSide, 2, true)));
    // Two rows are enough to reach the side limit without a large picture.
    EXPECT_EQ (wide.getWidth(), GuardedImage::maxSide);
}
