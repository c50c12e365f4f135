#include "support/ComponentSnapshot.h"

#include <algorithm>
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
    // Tests running at once create the same folders: one whose parent another has just made
    // gives up at that step, and its next attempt finds the parent there.
    for (int attempt = 0; attempt < 3 && ! folder.isDirectory(); ++attempt)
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
        // The pictured component itself need not be visible: its snapshot paints it anyway.
        if (c == &pictured)
            return true;
        if (! c->isVisible())
            return false;
    }
    return false;
}

/** A label or a button with a text: what the text probes look at. */
struct TextPart
{
    juce::Component* component;
    juce::String text;

    void setText (const juce::String& newText) const
    {
        if (auto* label = dynamic_cast<juce::Label*> (component))
            label->setText (newText, juce::dontSendNotification);
        else if (auto* button = dynamic_cast<juce::Button*> (component))
            button->setButtonText (newText);
    }
};

/** A drawable button shows its text only below its picture; otherwise the text is its name. A
    button whose own label shows its text leaves the drawing to the label, which is looked at. */
bool drawsItsText (const juce::Button& button)
{
    const auto* drawable = dynamic_cast<const juce::DrawableButton*> (&button);
    if (drawable != nullptr && drawable->getStyle() != juce::DrawableButton::ImageAboveTextLabel)
        return false;
    for (const auto* child : button.getChildren())
        if (const auto* label = dynamic_cast<const juce::Label*> (child);
            label != nullptr && label->getText().equalsIgnoreCase (button.getButtonText()))
            return false;
    return true;
}

void collectTextParts (juce::Component& component, std::vector<TextPart>& parts)
{
    if (auto* label = dynamic_cast<juce::Label*> (&component); label != nullptr && ! label->isBeingEdited())
        parts.push_back ({ label, label->getText() });
    else if (auto* button = dynamic_cast<juce::Button*> (&component); button != nullptr && drawsItsText (*button))
        parts.push_back ({ button, button->getButtonText() });
    for (auto* child : component.getChildren())
        collectTextParts (*child, parts);
}

std::vector<TextPart> picturedTextParts (juce::Component& pictured, juce::Component& part)
{
    std::vector<TextPart> parts;
    collectTextParts (part, parts);
    std::erase_if (parts, [&pictured] (const TextPart& p)
                   { return p.text.trim().isEmpty() || ! visibleWithin (*p.component, pictured); });
    return parts;
}

/** The part's box in pictured's coordinates, clipped by every parent up to pictured (a viewport
    shows only some of its rows). */
juce::Rectangle<int> visibleBox (juce::Component& pictured, juce::Component& part)
{
    auto box = pictured.getLocalArea (&part, part.getLocalBounds());
    for (auto* parent = part.getParentComponent(); parent != nullptr && parent != &pictured;
         parent = parent->getParentComponent())
        box = box.getIntersection (pictured.getLocalArea (parent, parent->getLocalBounds()));
    return box;
}

/** How many pixels of the part's box in the picture change when it is painted without its text:
    the pixels its text accounts for, whatever colour it is drawn in. */
int pixelsOfText (const juce::Image& picture, juce::Component& pictured, const TextPart& part)
{
    const auto box = visibleBox (pictured, *part.component).getIntersection (picture.getBounds());
    if (box.isEmpty())
        return 0;
    part.setText ({});
    const auto withoutText = pictured.createComponentSnapshot (box, true, 1.0f);
    part.setText (part.text);
    int differing = 0;
    for (int y = 0; y < box.getHeight(); ++y)
        for (int x = 0; x < box.getWidth(); ++x)
            if (picture.getPixelAt (box.getX() + x, box.getY() + y) != withoutText.getPixelAt (x, y))
                ++differing;
    return differing;
}
} // namespace

juce::StringArray picturedTexts (juce::Component& pictured, juce::Component& part)
{
    juce::StringArray texts;
    for (const auto& textPart : picturedTextParts (pictured, part))
        texts.add (textPart.text);
    return texts;
}

juce::StringArray textsNotDrawn (const juce::Image& picture, juce::Component& pictured, juce::Component& part,
                                 int minimumPixels)
{
    juce::StringArray blank;
    for (const auto& textPart : picturedTextParts (pictured, part))
    {
        if (visibleBox (pictured, *textPart.component).getIntersection (picture.getBounds()).isEmpty())
            continue;
        // A short text such as "-" covers only a few pixels.
        const auto needed = std::min (minimumPixels, 3 * textPart.text.trim().length());
        if (pixelsOfText (picture, pictured, textPart) < needed)
            blank.add (textPart.text);
    }
    return blank;
}
} // namespace testsupport
