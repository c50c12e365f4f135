#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace testsupport
{
/** Image bytes that come from outside and must never reach the framework's decoders: cut short,
    declaring sizes far beyond any picture, or garbage after a valid signature. */
struct HostileImage
{
    const char* name;
    juce::MemoryBlock bytes;
};

/** Truncated, oversized and garbage PNG and JPEG files, garbage without a signature and an empty
    file. */
std::vector<HostileImage> hostileImages();

/** A picture of the size with a pattern that makes its compressed data substantial. */
juce::Image makeTestPicture (int width, int height);
/** The picture encoded by the framework's own writers, for positive controls. */
juce::MemoryBlock encodedPng (const juce::Image& image);
juce::MemoryBlock encodedJpeg (const juce::Image& image);
} // namespace testsupport
