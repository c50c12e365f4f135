/*
 * Blurs image bytes in place, channel by channel, first along every row and then along every
 * column of the result. Each line is handled by the same routine, which sees only a start, a count
 * and a byte step. It keeps a circular stack of the 2r + 1 original values around the current
 * pixel with three running sums, so moving on by one pixel takes a fixed number of additions
 * whatever the radius.
 */
#include "core/qfl/StackBlur.h"

#include <algorithm>
#include <vector>

namespace qfl
{
namespace StackBlur
{
// multiply[r] = ceil (2^shift[r] / (r + 1)^2), shift[r] = floor (log2 ((r + 1)^2)) + 9: the largest
// shift for which 255 * (r + 1)^2 * multiply[r] still fits in 32 bits.
const std::array<juce::uint16, 255> multiplyTable {
    512, 512, 456, 512, 328, 456, 335, 512, 405, 328, 271, 456, 388, 335, 292, 512, 454, 405, 364, 328, 298, 271,
    496, 456, 420, 388, 360, 335, 312, 292, 273, 512, 482, 454, 428, 405, 383, 364, 345, 328, 312, 298, 284, 271,
    259, 496, 475, 456, 437, 420, 404, 388, 374, 360, 347, 335, 323, 312, 302, 292, 282, 273, 265, 512, 497, 482,
    468, 454, 441, 428, 417, 405, 394, 383, 373, 364, 354, 345, 337, 328, 320, 312, 305, 298, 291, 284, 278, 271,
    265, 259, 507, 496, 485, 475, 465, 456, 446, 437, 428, 420, 412, 404, 396, 388, 381, 374, 367, 360, 354, 347,
    341, 335, 329, 323, 318, 312, 307, 302, 297, 292, 287, 282, 278, 273, 269, 265, 261, 512, 505, 497, 489, 482,
    475, 468, 461, 454, 447, 441, 435, 428, 422, 417, 411, 405, 399, 394, 389, 383, 378, 373, 368, 364, 359, 354,
    350, 345, 341, 337, 332, 328, 324, 320, 316, 312, 309, 305, 301, 298, 294, 291, 287, 284, 281, 278, 274, 271,
    268, 265, 262, 259, 257, 507, 501, 496, 491, 485, 480, 475, 470, 465, 460, 456, 451, 446, 442, 437, 433, 428,
    424, 420, 416, 412, 408, 404, 400, 396, 392, 388, 385, 381, 377, 374, 370, 367, 363, 360, 357, 354, 350, 347,
    344, 341, 338, 335, 332, 329, 326, 323, 320, 318, 315, 312, 310, 307, 304, 302, 299, 297, 294, 292, 289, 287,
    285, 282, 280, 278, 275, 273, 271, 269, 267, 265, 263, 261, 259
};

const std::array<juce::uint8, 255> shiftTable {
    9,  11, 12, 13, 13, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18,
    18, 18, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
    20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24
};
} // namespace StackBlur

namespace
{
/** One line of one byte channel: count values, step bytes apart. */
struct Line
{
    juce::uint8* first;
    int count;
    int step;

    // The offset is computed in size_t because a row index times the line stride may exceed an
    // int.
    juce::uint8& operator[] (int index) const { return first[(size_t) index * (size_t) step]; }
};

/** Blurs one line in place. stack holds 2r + 1 entries. */
void blurLine (const Line& line, int r, std::vector<juce::uint32>& stack)
{
    const int div = 2 * r + 1;
    const juce::uint32 mul = StackBlur::multiplyTable[(size_t) r];
    const juce::uint32 shr = StackBlur::shiftTable[(size_t) r];
    const int last = line.count - 1;

    // The stack starts with the first pixel repeated left of the line and the next r pixels.
    const juce::uint32 first = line[0];
    // The first pixel stands for the centre and the r places left of it, with weights 1 to r + 1.
    // For r = 2 that is 6, and the right side adds 2 + 1, making the full weight 9.
    juce::uint32 sum = first * (juce::uint32) ((r + 1) * (r + 2) / 2);
    // sumOut covers the centre and everything left of it, sumIn the r values to the right; both
    // are unweighted.
    juce::uint32 sumOut = (juce::uint32) (r + 1) * first;
    juce::uint32 sumIn = 0;
    for (int i = 0; i <= r; ++i)
        stack[(size_t) i] = first;
    for (int i = 1; i <= r; ++i)
    {
        // A line shorter than the radius repeats its last pixel.
        const juce::uint32 p = line[std::min (i, last)];
        stack[(size_t) (r + i)] = p;
        sum += p * (juce::uint32) (r + 1 - i);
        sumIn += p;
    }

    int sp = r;
    int xp = std::min (r, last);
    for (int x = 0; x < line.count; ++x)
    {
        // For r = 2 and all values 255, sum is 2295, and 2295 * 456 >> 12 gives 255 again. At r =
        // 254 the largest product is 4294576125, just below 2^32.
        line[x] = (juce::uint8) ((sum * mul) >> shr);
        // Moving one pixel on, the centre and left values each lose one weight; adding sumIn below
        // gives each right value, the new one included, one more.
        sum -= sumOut;

        // sp is the centre's place in the ring, and start the oldest entry, r places before it:
        // with r = 2 and sp = 2, 2 + 5 - 2 wraps to 0.
        int start = sp + div - r;
        if (start >= div)
            start -= div;
        sumOut -= stack[(size_t) start];

        // xp runs ahead of x until x reaches the last pixel, so values still needed are read
        // before they are overwritten.
        if (xp < last)
            ++xp;
        stack[(size_t) start] = line[xp];
        sumIn += line[xp];
        sum += sumIn;

        if (++sp == div)
            sp = 0;
        // The new centre passes from the right half to the left; its weight in sum is already
        // right.
        sumOut += stack[(size_t) sp];
        sumIn -= stack[(size_t) sp];
    }
}

void blurChannels (juce::Image& image, int radius, int channels)
{
    if (! image.isValid())
        return;

    // The upper limit, 254, is also the last index of both tables.
    const int r = juce::jlimit (StackBlur::minRadius, StackBlur::maxRadius, radius);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // Keeps the channel offset within one pixel when the image has fewer bytes per pixel than
    // asked for.
    channels = std::min (channels, data.pixelStride);
    // One buffer serves every line, since blurLine refills all of it before use.
    std::vector<juce::uint32> stack ((size_t) (2 * r + 1));

    for (int channel = 0; channel < channels; ++channel)
    {
        for (int y = 0; y < data.height; ++y)
            blurLine ({ data.getLinePointer (y) + channel, data.width, data.pixelStride }, r, stack);
        for (int x = 0; x < data.width; ++x)
            blurLine ({ data.getPixelPointer (x, 0) + channel, data.height, data.lineStride }, r, stack);
    }
}
} // namespace

void applyStackBlur (juce::Image& image, int radius)
{
    blurChannels (image, radius, 1);
}

void applyStackBlurRGB (juce::Image& image)
{
    blurChannels (image, StackBlur::colourRadius, 3);
}

void applyStackBlurARGB (juce::Image& image)
{
    // JUCE stores these colours multiplied by alpha; equal weights for all four bytes keep each
    // colour byte at or below its alpha.
    blurChannels (image, StackBlur::colourRadius, 4);
}
} // namespace qfl
