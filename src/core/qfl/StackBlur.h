#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qfl
{
/** The stack blur: a box-like blur whose kernel is a triangle, run in place on 8-bit image data in
    two passes (rows, then columns) with running sums, so its cost per pixel does not grow with
    the radius. Each byte of a pixel is blurred on its own. Safe on any thread for an image that no
    other thread touches. */
namespace StackBlur
{
constexpr int minRadius = 2;
constexpr int maxRadius = 254;
/** The radius of the colour variants. */
constexpr int colourRadius = 20;

/** Indexed by the radius 0..254: (sum * multiply[r]) >> shift[r] divides the kernel's sum by its
    weight (r + 1)^2 without a division. */
extern const std::array<juce::uint16, 255> multiplyTable;
extern const std::array<juce::uint8, 255> shiftTable;
} // namespace StackBlur

/** Blurs a single-channel image in place; the radius is limited to 2..254. */
void applyStackBlur (juce::Image& image, int radius);

/** Blurs the three bytes of each pixel of an RGB image in place, radius 20. */
void applyStackBlurRGB (juce::Image& image);

/** Blurs the four bytes of each pixel of an ARGB image in place, radius 20. */
void applyStackBlurARGB (juce::Image& image);
} // namespace qfl
