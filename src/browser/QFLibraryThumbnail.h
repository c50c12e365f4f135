#pragma once

#include "core/qfl/ViewportDragScroller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QFColours.h"
#include <functional>

/** One tile of a library grid: a toggle button that fires on mouse-down and shows a rounded body
    with a picture and a label. A narrow tile puts the picture above the label, a wide one left of
    it. Unselected tiles draw the grid's shared shadow image behind the picture.

    A touch press may become a scroll of the grid's viewport instead of a click. Message thread
    only. */
class QFLibraryThumbnail : public juce::Button
{
public:
    QFLibraryThumbnail (qfl::ViewportDragScroller* dragScroller, const juce::Image* backgroundImage);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** The picture's rounded frame, as the grid's shadow image draws it. */
    static juce::Path makeFramePath (juce::Rectangle<float> imageArea, float thumbnailWidth, float thumbnailHeight);

    float majorInsetPercent = 7.0f;
    float minorInsetPercent = 2.0f;
    float imageInsetPercent = 11.8f;
    juce::Colour selectedFillColour { 0xff131318 };
    juce::Colour textColour { QFColours::text };
    float fontHeightPercent = 7.0f;

    juce::Rectangle<float> bodyArea;
    juce::Rectangle<float> imageArea;
    juce::Rectangle<float> labelArea;
    bool isNarrow = false;

    qfl::ViewportDragScroller* const dragScroller;
    std::function<juce::Image (int width, int height)> imageSource;
    juce::Image madeImage;
    const juce::Image* backgroundImage;
    bool isDragHover = false;

protected:
    /** The label text in the label area, fitted on up to two lines. */
    void paintLabel (juce::Graphics& g, const juce::String& text);

private:
    void layOutNarrow (float width, float height);
    void layOutWide (float width, float height);
    void paintPicture (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLibraryThumbnail)
};
