/*
 * Makes a small noise picture, encodes it as PNG and JPEG, and derives broken variants from those
 * bytes: cut in half, with other sizes patched into the header, or with random bytes after the
 * signature. Each helper returns a new block, so one encoded original serves several entries of
 * the list.
 */
#include "support/HostileImages.h"

#include "support/CraftedZip.h"

namespace testsupport
{
namespace
{
juce::MemoryBlock encodedWith (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock firstHalfOf (const juce::MemoryBlock& bytes)
{
    return { bytes.getData(), bytes.getSize() / 2 };
}

// Most significant byte first, as PNG stores its numbers: 100000 is 0x000186a0 and becomes 00 01
// 86 a0.
void writeBigEndian32 (juce::uint8* at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (juce::uint8) (value >> (24 - 8 * i));
}

/** The PNG with its header chunk declaring another size (its CRC made right again). */
juce::MemoryBlock pngDeclaring (juce::MemoryBlock png, juce::uint32 width, juce::uint32 height)
{
    // Signature (8), then IHDR: length (4), type (4), width, height, five bytes, CRC over type and data.
    auto* bytes = static_cast<juce::uint8*> (png.getData());
    // The width is at 8 + 4 + 4 = 16 and the height at 20.
    writeBigEndian32 (bytes + 16, width);
    writeBigEndian32 (bytes + 20, height);
    // Must follow both size writes, since the CRC covers them: 17 bytes from offset 12 (type 4,
    // data 13), which puts the CRC itself at 12 + 17 = 29.
    writeBigEndian32 (bytes + 29, CraftedZip::crc32 (bytes + 12, 17));
    return png;
}

/** The JPEG with its frame header declaring another size. */
juce::MemoryBlock jpegDeclaring (juce::MemoryBlock jpeg, juce::uint16 width, juce::uint16 height)
{
    auto* bytes = static_cast<juce::uint8*> (jpeg.getData());
    // Starts after the two-byte start marker and looks for a baseline (c0) or progressive (c2)
    // frame header. The bound keeps the last write, at i + 8, inside the data. If no header is
    // found, the bytes come back unchanged.
    for (size_t i = 2; i + 9 < jpeg.getSize(); ++i)
        if (bytes[i] == 0xff && (bytes[i + 1] == 0xc0 || bytes[i + 1] == 0xc2))
        {
            // Marker, length (2), precision (1), height (2), width (2).
            bytes[i + 5] = (juce::uint8) (height >> 8);
            bytes[i + 6] = (juce::uint8) height;
            bytes[i + 7] = (juce::uint8) (width >> 8);
            bytes[i + 8] = (juce::uint8) width;
            break;
        }
    return jpeg;
}

juce::MemoryBlock garbageAfter (const juce::MemoryBlock& valid, size_t signatureSize)
{
    // The valid block must hold at least signatureSize bytes; with 0 the result is garbage alone.
    juce::MemoryBlock bytes (valid.getData(), signatureSize);
    // A fixed seed gives the same garbage in every run, so a failure can be repeated.
    juce::Random random (31);
    for (int i = 0; i < 4096; ++i)
        bytes.append (std::array<juce::uint8, 1> { (juce::uint8) random.nextInt (256) }.data(), 1);
    return bytes;
}
} // namespace

juce::Image makeTestPicture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // Seeded noise is the same in every run and compresses poorly, so half of the encoded file
    // still holds picture data. The mask below makes each pixel opaque.
    juce::Random random (7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

juce::MemoryBlock encodedPng (const juce::Image& image)
{
    return encodedWith (juce::PNGImageFormat(), image);
}

juce::MemoryBlock encodedJpeg (const juce::Image& image)
{
    return encodedWith (juce::JPEGImageFormat(), image);
}

std::vector<HostileImage> hostileImages()
{
    const auto picture = makeTestPicture (64, 64);
    const auto png = encodedPng (picture);
    const auto jpeg = encodedJpeg (picture);
    return {
        { "truncated png", firstHalfOf (png) },
        { "png declaring 100000 x 100000", pngDeclaring (png, 100000, 100000) },
        { "png declaring 8000 x 8000", pngDeclaring (png, 8000, 8000) },
        { "png declaring a zero width", pngDeclaring (png, 0, 64) },
        { "garbage png", garbageAfter (png, 8) },
        { "truncated jpeg", firstHalfOf (jpeg) },
        { "jpeg declaring 65000 x 65000", jpegDeclaring (jpeg, 65000, 65000) },
        { "jpeg declaring 6000 x 6000", jpegDeclaring (jpeg, 6000, 6000) },
        { "garbage jpeg", garbageAfter (jpeg, 3) },
        { "garbage", garbageAfter ({}, 0) },
        { "empty", {} },
    };
}
} // namespace testsupport
