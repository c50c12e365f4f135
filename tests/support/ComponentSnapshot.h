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

/** How many pixels of the area differ from the colour by more than the tolerance in any channel. */
int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);
} // namespace testsupport
