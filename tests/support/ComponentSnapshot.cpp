#include "support/ComponentSnapshot.h"

#include <cstdlib>

namespace testsupport
{
juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::File galleryFolder (const juce::String& area)
{
    // The test program lives in the build folder.
    const auto build = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    auto folder = build.getChildFile ("gallery").getChildFile (area);
    folder.createDirectory();
    return folder;
}

juce::File writeGalleryImage (const juce::Image& image, const juce::String& area, const juce::String& name)
{
    const auto file = galleryFolder (area).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return {};
    return file;
}

juce::File writeGallerySnapshot (juce::Component& component, const juce::String& area, const juce::String& name)
{
    return writeGalleryImage (snapshot (component), area, name);
}

int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    const auto differs = [tolerance] (juce::uint8 a, juce::uint8 b)
    { return std::abs ((int) a - (int) b) > tolerance; };
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (differs (pixel.getRed(), colour.getRed()) || differs (pixel.getGreen(), colour.getGreen())
                || differs (pixel.getBlue(), colour.getBlue()) || differs (pixel.getAlpha(), colour.getAlpha()))
                ++count;
        }
    }
    return count;
}
} // namespace testsupport
