/*
 * Checks the stack blur on small images whose results can be predicted: flat areas, single lit
 * pixels and single lit columns. filled builds an image byte by byte, impulse lights its centre
 * pixel, and byteAt and sameBytes read the result back. The blur changes its image in place, so
 * tests that need a reference build or copy a second image first. The division tables are checked
 * on their own, by recomputing every row.
 */
#include "core/qfl/StackBlur.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using qfl::StackBlur::multiplyTable;
using qfl::StackBlur::shiftTable;

// The channel passed to value is the byte's position within the pixel in memory, not a named
// colour, and it runs up to the pixel stride.
juce::Image filled (juce::Image::PixelFormat format, int width, int height,
                    const std::function<juce::uint8 (int x, int y, int channel)>& value)
{
    juce::Image image (format, width, height, true);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < data.pixelStride; ++c)
                data.getPixelPointer (x, y)[c] = value (x, y, c);
    return image;
}

juce::uint8 byteAt (const juce::Image& image, int x, int y, int channel = 0)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return data.getPixelPointer (x, y)[channel];
}

// Size and format are compared first, because the loops use a's dimensions to read b. Going pixel
// by pixel leaves any padding at the end of a row out of the comparison.
bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            for (int c = 0; c < da.pixelStride; ++c)
                if (da.getPixelPointer (x, y)[c] != db.getPixelPointer (x, y)[c])
                    return false;
    return true;
}

// An odd size puts the lit pixel exactly in the middle: 31 / 2 is 15, with 15 pixels on either
// side.
juce::Image impulse (int size, juce::uint8 level = 255)
{
    return filled (juce::Image::SingleChannel, size, size,
                   [=] (int x, int y, int) { return x == size / 2 && y == size / 2 ? level : 0; });
}
} // namespace

TEST (StackBlur, TablesDivideByTheKernelWeight)
{
    // The published rows that the blur is checked against elsewhere.
    const struct
    {
        int radius, multiply, shift;
    } known[] { { 1, 512, 11 }, { 2, 456, 12 }, { 20, 298, 17 }, { 254, 259, 24 } };
    for (const auto& row : known)
    {
        EXPECT_EQ (multiplyTable[(size_t) row.radius], row.multiply) << row.radius;
        EXPECT_EQ (shiftTable[(size_t) row.radius], row.shift) << row.radius;
    }

    // Every row: the smallest multiplier with mul / 2^shr >= 1 / (r + 1)^2, with the shift that keeps
    // 255 * (r + 1)^2 * mul within 32 bits.
    for (juce::uint64 r = 0; r < 255; ++r)
    {
        SCOPED_TRACE (r);
        // The sum of the triangle's weights along one line. For radius 2 that is 1 + 2 + 3 + 2 + 1
        // = 9.
        const juce::uint64 weight = (r + 1) * (r + 1);
        const juce::uint64 shift = shiftTable[r], multiply = multiplyTable[r];
        // For radius 2 the highest set bit of 9 is bit 3, so the shift is 12.
        EXPECT_EQ (shift, (juce::uint64) juce::findHighestSetBit ((juce::uint32) weight) + 9);
        // The remainder test rounds up without touching exact quotients: 4096 / 9 gives 455 and a
        // rest, so 456, while 2048 / 4 stays 512.
        EXPECT_EQ (multiply, ((juce::uint64) 1 << shift) / weight + (((juce::uint64) 1 << shift) % weight != 0));
        // The largest sum is a line of 255s. At radius 254 it gives 255 * 65025 * 259 =
        // 4294576125, just below 4294967296.
        EXPECT_LT (255 * weight * multiply, (juce::uint64) 1 << 32);
    }
}

TEST (StackBlur, ConstantImagesStayUnchanged)
{
    // The lambdas give all variants one signature, since only the single-channel blur takes a
    // radius. Radius 254 reaches far beyond the 37 by 23 image, so the treatment of the edges has
    // to keep a flat image flat too.
    const struct
    {
        juce::Image::PixelFormat format;
        std::function<void (juce::Image&)> blur;
    } kinds[] {
        { juce::Image::SingleChannel, [] (juce::Image& i) { qfl::applyStackBlur (i, 2); } },
        { juce::Image::SingleChannel, [] (juce::Image& i) { qfl::applyStackBlur (i, 254); } },
        { juce::Image::RGB, [] (juce::Image& i) { qfl::applyStackBlurRGB (i); } },
        { juce::Image::ARGB, [] (juce::Image& i) { qfl::applyStackBlurARGB (i); } },
    };
    for (const auto& kind : kinds)
    {
        for (int level : { 0, 1, 128, 254, 255 })
        {
            // Each channel gets its own value, so mixing channels would show. Level 0 wraps:
            // channel 1 becomes 255 and channel 2 becomes 254.
            auto image = filled (kind.format, 37, 23, [=] (int, int, int c) { return (juce::uint8) (level - c); });
            // A plain copy of a juce::Image shares its pixels and would be blurred along with it.
            const auto before = image.createCopy();
            kind.blur (image);
            EXPECT_TRUE (sameBytes (image, before)) << level << " format " << (int) kind.format;
        }
    }
}

TEST (StackBlur, AnImpulseSpreadsSymmetricallyOverTheRadius)
{
    // With 15 pixels on each side and a radius of 6, the blur stays clear of the edges, so edge
    // treatment cannot disturb the symmetry.
    constexpr int size = 31, centre = size / 2, radius = 6;
    auto image = impulse (size);
    qfl::applyStackBlur (image, radius);

    int spread = 0;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto value = byteAt (image, x, y);
            EXPECT_EQ (value, byteAt (image, size - 1 - x, y)) << x << "," << y;
            EXPECT_EQ (value, byteAt (image, x, size - 1 - y)) << x << "," << y;
            if (value > 0)
                spread = std::max (spread, std::abs (x - centre));
        }
    }
    // The triangle kernel peaks at the impulse and falls towards the edge of the radius.
    EXPECT_GT (byteAt (image, centre, centre), byteAt (image, centre + 1, centre));
    EXPECT_GT (byteAt (image, centre + 1, centre), byteAt (image, centre + 3, centre));
    EXPECT_LE (spread, radius);
    // The outermost weights can round away. Six pixels along the centre row the share is 1/49
    // across times 7/49 down, which leaves less than 1 of 255.
    EXPECT_GE (spread, radius - 2);
}

TEST (StackBlur, RadiusIsLimitedToTwoAndTwoHundredFiftyFour)
{
    // A radius out of range is moved to the nearest limit, not refused.
    const std::pair<int, int> equivalents[] { { 0, 2 }, { 1, 2 }, { -5, 2 }, { 300, 254 } };
    for (auto [asked, used] : equivalents)
    {
        auto image = impulse (21), expected = impulse (21);
        qfl::applyStackBlur (image, asked);
        qfl::applyStackBlur (expected, used);
        EXPECT_TRUE (sameBytes (image, expected)) << asked;
    }
}

TEST (StackBlur, AOnePixelWideImageBlursItsColumnOnly)
{
    // All columns of the wide image are alike, so blurring across its rows changes nothing and its
    // middle column shows the vertical blur alone.
    const auto column = [] (int, int y, int) { return (juce::uint8) (y == 10 ? 200 : 0); };
    auto narrow = filled (juce::Image::SingleChannel, 1, 21, column);
    auto wide = filled (juce::Image::SingleChannel, 3, 21, column);
    qfl::applyStackBlur (narrow, 4);
    qfl::applyStackBlur (wide, 4);

    // Row 12 was dark and lies two rows from the lit one, so a value here proves that the narrow
    // image was blurred at all.
    EXPECT_GT (byteAt (narrow, 0, 12), 0);
    for (int y = 0; y < 21; ++y)
        EXPECT_EQ (byteAt (narrow, 0, y), byteAt (wide, 1, y)) << y;
}

TEST (StackBlur, ColourVariantsBlurEachByteOnItsOwn)
{
    const struct
    {
        juce::Image::PixelFormat format;
        int channels;
        void (*blur) (juce::Image&);
    } kinds[] { { juce::Image::RGB, 3, qfl::applyStackBlurRGB }, { juce::Image::ARGB, 4, qfl::applyStackBlurARGB } };

    for (const auto& kind : kinds)
    {
        for (int lit = 0; lit < kind.channels; ++lit)
        {
            // One byte of the centre pixel set; a single-channel impulse blurred the same way is the reference.
            auto image =
                filled (kind.format, 61, 61,
                        [=] (int x, int y, int c) { return (juce::uint8) (x == 30 && y == 30 && c == lit ? 255 : 0); });
            auto reference = impulse (61);
            kind.blur (image);
            // The colour variants take no radius, so the reference has to use the constant they
            // are built on.
            qfl::applyStackBlur (reference, qfl::StackBlur::colourRadius);

            // Bytes other than the lit one must stay 0. ASSERT stops at the first difference
            // instead of reporting up to 61 * 61 * 4 = 14884 of them.
            for (int y = 0; y < 61; ++y)
                for (int x = 0; x < 61; ++x)
                    for (int c = 0; c < kind.channels; ++c)
                        ASSERT_EQ (byteAt (image, x, y, c), c == lit ? byteAt (reference, x, y) : 0)
                            << x << "," << y << " channel " << c;
        }
    }
}
