#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{
/** Paints the component (and its children) into an image, without a window or a display. */
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

/** The folder of one area's gallery in the build folder (build/gallery/<area>), created on demand.
    The gallery tests write their pictures there for a person to look at. */
juce::File galleryFolder (const juce::String& area);

/** Writes the image as <name>.png into the area's gallery and returns the file; an invalid file
    when it could not be written. */
juce::File writeGalleryImage (const juce::Image& image, const juce::String& area, const juce::String& name);

/** Paints the component and writes the picture into the area's gallery. */
juce::File writeGallerySnapshot (juce::Component& component, const juce::String& area, const juce::String& name);

/** Whether the two images have the same size and the same pixels. */
bool imagesEqual (const juce::Image& a, const juce::Image& b);

/** How many pixels of the area differ from the colour by more than the tolerance in any channel. */
int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);

/** How many pixels of the area are the colour within the tolerance in every channel. */
int countPixelsLike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);

/** The texts of the labels and buttons in part's tree that the picture of pictured shows: visible
    up to pictured, with a text, labels not being edited. */
juce::StringArray picturedTexts (juce::Component& pictured, juce::Component& part);

/** The texts of those labels and buttons whose text accounts for fewer than minimumPixels pixels
    of their boxes in the picture of pictured: the pixels that change when the part is painted
    again without its text. The picture is pictured's snapshot at scale 1. */
juce::StringArray textsNotDrawn (const juce::Image& picture, juce::Component& pictured, juce::Component& part,
                                 int minimumPixels = 10);
} // namespace testsupport
