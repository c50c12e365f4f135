#pragma once

#include <juce_graphics/juce_graphics.h>

/** A stack blur applied in place: every channel of every pixel becomes the average of its
    neighbours within the radius, weighted by a triangle (the nearest count most), first along the
    rows, then along the columns. Edges repeat their outermost pixel. Single-channel, RGB and ARGB
    images are blurred channel by channel. */
class QFImageBlur
{
public:
    static void apply (juce::Image& image, int radius);

private:
    /** Blurs count values spaced stride bytes apart, starting at first. */
    static void blurLine (juce::uint8* first, int count, int stride, int radius, std::vector<int>& line,
                          std::vector<int>& stack);
};
