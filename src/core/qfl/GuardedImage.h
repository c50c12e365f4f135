#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qfl
{
/** Decodes PNG and JPEG images that come from outside (pack icons and covers, chosen pictures,
    the image cache) without letting them crash the process.

    The framework's PNG loader returns from libpng's error handler instead of jumping out and
    allocates whatever size a header declares, so a truncated or oversized file ends the process.
    This reader decodes with libpng and libjpeg itself, jumping out of every error, checks the
    declared size before anything is allocated for the pixels, and gives an image only when the
    whole file decoded. Anything else (other formats, damaged or truncated data, sizes beyond the
    limits) gives an invalid image. */
class GuardedImage
{
public:
    /** Icons and covers are shown a few hundred to about two thousand pixels wide. */
    static constexpr int maxSide = 8192;
    static constexpr juce::int64 maxPixels = 32 * 1024 * 1024;
    /** Far beyond any compressed picture within the pixel limit worth showing. */
    static constexpr size_t maxFileBytes = 64 * 1024 * 1024;

    /** The decoded image (ARGB), or an invalid image when the data is refused. */
    static juce::Image decode (const void* data, size_t sizeInBytes);
    /** The decoded image of a regular file of at most maxFileBytes bytes, or an invalid image. */
    static juce::Image loadFrom (const juce::File& file);

    /** True when a size is within the limits. */
    static bool isSizeAllowed (juce::int64 width, juce::int64 height);

private:
    class PngReader;
    class JpegReader;
};
} // namespace qfl
