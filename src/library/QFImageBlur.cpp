#include "library/QFImageBlur.h"

void QFImageBlur::apply (juce::Image& image, int radius)
{
    if (! image.isValid() || radius < 1)
        return;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const int width = pixels.width;
    const int height = pixels.height;
    std::vector<int> line ((size_t) juce::jmax (width, height));
    std::vector<int> stack ((size_t) (2 * radius + 1));

    for (int channel = 0; channel < pixels.pixelStride; ++channel)
    {
        for (int y = 0; y < height; ++y)
            blurLine (pixels.getLinePointer (y) + channel, width, pixels.pixelStride, radius, line, stack);
        for (int x = 0; x < width; ++x)
            blurLine (pixels.getPixelPointer (x, 0) + channel, height, pixels.lineStride, radius, line, stack);
    }
}

void QFImageBlur::blurLine (juce::uint8* first, int count, int stride, int radius, std::vector<int>& line,
                            std::vector<int>& stack)
{
    // The values are copied first: the running sums read ahead of where the results are written.
    for (int i = 0; i < count; ++i)
        line[(size_t) i] = first[i * stride];

    const int stackSize = 2 * radius + 1;
    const int divisor = (radius + 1) * (radius + 1);
    const auto valueAt = [&] (int i) { return line[(size_t) juce::jlimit (0, count - 1, i)]; };

    // The stack holds the window's values; its weights rise towards the centre and fall after it.
    int sum = 0, sumIn = 0, sumOut = 0;
    for (int i = -radius; i <= radius; ++i)
    {
        const int value = valueAt (i);
        stack[(size_t) (i + radius)] = value;
        sum += value * (radius + 1 - std::abs (i));
        (i <= 0 ? sumOut : sumIn) += value;
    }

    int centre = radius;
    for (int x = 0; x < count; ++x)
    {
        first[x * stride] = (juce::uint8) (sum / divisor);

        // Slide the window one pixel: the oldest value leaves, the next one enters.
        sum -= sumOut;
        const int oldest = (centre + radius + 1) % stackSize;
        sumOut -= stack[(size_t) oldest];
        const int entering = valueAt (x + radius + 1);
        stack[(size_t) oldest] = entering;
        sumIn += entering;
        sum += sumIn;

        centre = (centre + 1) % stackSize;
        const int nowCentre = stack[(size_t) centre];
        sumOut += nowCentre;
        sumIn -= nowCentre;
    }
}
