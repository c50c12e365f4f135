#include "support/ComponentSnapshot.h"

#include <cstdlib>
#include <vector>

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

bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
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

int countPixelsLike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    const auto clipped = area.getIntersection (image.getBounds());
    return clipped.getWidth() * clipped.getHeight() - countPixelsUnlike (image, clipped, colour, tolerance);
}

namespace
{
bool visibleWithin (const juce::Component& component, const juce::Component& pictured)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        if (c == &pictured)
            return true;
    }
    return false;
}

void collectLabels (juce::Component& component, std::vector<juce::Label*>& labels)
{
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        labels.push_back (label);
    for (auto* child : component.getChildren())
        collectLabels (*child, labels);
}

std::vector<juce::Label*> picturedLabels (juce::Component& pictured, juce::Component& part)
{
    std::vector<juce::Label*> labels;
    collectLabels (part, labels);
    std::erase_if (labels,
                   [&pictured] (juce::Label* label) {
                       return label->getText().isEmpty() || ! visibleWithin (*label, pictured)
                              || label->isBeingEdited();
                   });
    return labels;
}

/** How many pixels of the label's box in the picture change when the label is painted without its
    text: the pixels its text accounts for, whatever colour it is drawn in. */
int pixelsOfLabelText (const juce::Image& picture, juce::Component& pictured, juce::Label& label)
{
    const auto box = pictured.getLocalArea (&label, label.getLocalBounds()).getIntersection (picture.getBounds());
    const auto text = label.getText();
    label.setText ({}, juce::dontSendNotification);
    const auto withoutText = pictured.createComponentSnapshot (box, true, 1.0f);
    label.setText (text, juce::dontSendNotification);
    int differing = 0;
    for (int y = 0; y < box.getHeight(); ++y)
        for (int x = 0; x < box.getWidth(); ++x)
            if (picture.getPixelAt (box.getX() + x, box.getY() + y) != withoutText.getPixelAt (x, y))
                ++differing;
    return differing;
}
} // namespace

juce::StringArray picturedLabelTexts (juce::Component& pictured, juce::Component& part)
{
    juce::StringArray texts;
    for (auto* label : picturedLabels (pictured, part))
        texts.add (label->getText());
    return texts;
}

juce::StringArray labelsWithoutText (const juce::Image& picture, juce::Component& pictured, juce::Component& part,
                                     int minimumPixels)
{
    juce::StringArray blank;
    for (auto* label : picturedLabels (pictured, part))
        if (pixelsOfLabelText (picture, pictured, *label) < minimumPixels)
            blank.add (label->getText());
    return blank;
}
} // namespace testsupport
