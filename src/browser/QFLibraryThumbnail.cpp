/*
 * Lays out and paints one grid tile, and lets a touch press end as either a click or a scroll.
 * resized() picks one of two layouts and stores the body, picture and label rectangles, which the
 * paint methods then read. paintButton() draws the background, then the selected or hovered look
 * or else the shared shadow image, then the picture; paintLabel() is left for subclasses to call.
 * On touch, mouseDown() also starts the viewport's drag scroller, and mouseUp() asks it whether
 * the press became a scroll.
 */
#include "browser/QFLibraryThumbnail.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

namespace
{
const juce::Colour gridBackground = QFColours::darkBackground;
constexpr juce::uint32 dragHoverFill = 0xff3d3c4c;
const juce::Colour selectedOutline = QFColours::outline;
const juce::Colour unselectedText = QFColours::textDimmed;
} // namespace

// Both pointers are kept but not owned, so their targets must outlive the tile. Either may be
// null, which turns off touch scrolling or the shadow image.
QFLibraryThumbnail::QFLibraryThumbnail (qfl::ViewportDragScroller* scroller, const juce::Image* background)
    : juce::Button (juce::String()), dragScroller (scroller), backgroundImage (background)
{
    // An opaque component must cover its whole area itself, which the fillAll() in paintButton()
    // does.
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTriggeredOnMouseDown (true);
    setClickingTogglesState (true);
}

void QFLibraryThumbnail::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // A tile 100 high is narrow up to a width just under 150 and wide from 150 on.
    isNarrow = width < (float) juce::roundToInt (1.5f * height);
    if (isNarrow)
        layOutNarrow (width, height);
    else
        layOutWide (width, height);
}

void QFLibraryThumbnail::layOutNarrow (float w, float h)
{
    // Both insets are percentages of the height here. With the default insets a 100 by 100 tile
    // gets a body at (7, 2) of 86 by 96.
    const auto major = majorInsetPercent / 100.0f;
    const auto minor = minorInsetPercent / 100.0f;
    bodyArea = { major * h, minor * h, juce::jmax (0.0f, w - 2.0f * major * h),
                 juce::jmax (0.0f, h - 2.0f * minor * h) };

    // Holds back the bottom of the body for the label. In the 100 by 100 tile that strip starts at
    // 80 and is 18 high, which leaves a picture about 57.7 square.
    const auto c = juce::jmin (0.8f * h, bodyArea.getWidth());
    const juce::Rectangle<float> provisional { bodyArea.getX(), c, bodyArea.getWidth(),
                                               juce::jmax (0.0f, bodyArea.getBottom() - c) };
    const auto inset = bodyArea.getWidth() * imageInsetPercent / 100.0f;
    const auto availableHeight =
        juce::jmax (0.0f, juce::jmax (0.0f, bodyArea.getHeight() - provisional.getHeight()) - 2.0f * inset);
    const auto availableWidth = juce::jmax (0.0f, bodyArea.getWidth() - 2.0f * inset);
    const auto side = juce::jmin (availableWidth, availableHeight);
    imageArea = { bodyArea.getX() + inset + (availableWidth - side) / 2.0f,
                  bodyArea.getY() + inset + (availableHeight - side) / 2.0f - 0.03f * h, side, side };
    // The label starts at the picture's real bottom, not at the provisional strip: about 66.9 to
    // 98 in the example, since the square also moved up by 3% of the height.
    labelArea = { bodyArea.getX(), imageArea.getBottom(), bodyArea.getWidth(),
                  juce::jmax (0.0f, provisional.getBottom() - imageArea.getBottom()) };
}

void QFLibraryThumbnail::layOutWide (float w, float h)
{
    // Here the insets are percentages of the width, with the major one at top and bottom. A 200 by
    // 100 tile gets a body at (4, 14) of 192 by 72 and a picture about 55 square.
    const auto major = majorInsetPercent / 100.0f;
    const auto minor = minorInsetPercent / 100.0f;
    bodyArea = { minor * w, major * w, juce::jmax (0.0f, w - 2.0f * minor * w),
                 juce::jmax (0.0f, h - 2.0f * major * w) };

    const auto inset = bodyArea.getHeight() * imageInsetPercent / 100.0f;
    const auto availableHeight = juce::jmax (0.0f, bodyArea.getHeight() - 2.0f * inset);
    const auto availableWidth = juce::jmax (0.0f, bodyArea.getWidth() - 2.0f * inset);
    const auto side = juce::jmin (availableWidth, availableHeight);
    imageArea = { bodyArea.getX() + inset, bodyArea.getY() + inset + (availableHeight - side) / 2.0f, side, side };
    labelArea = { imageArea.getRight(), bodyArea.getY(), juce::jmax (0.0f, bodyArea.getRight() - imageArea.getRight()),
                  bodyArea.getHeight() };
}

juce::Path QFLibraryThumbnail::makeFramePath (juce::Rectangle<float> area, float thumbnailWidth, float thumbnailHeight)
{
    const auto grow = 0.02f * thumbnailHeight;
    const auto frame = area.expanded (grow);
    // The corner is capped at half the smaller side, so a very slim tile still gives a valid
    // rounded shape.
    const auto corner = juce::jmin (0.05f * thumbnailHeight, thumbnailWidth / 2.0f, thumbnailHeight / 2.0f);
    juce::Path path;
    path.addRoundedRectangle (frame, corner);
    return path;
}

void QFLibraryThumbnail::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (juce::Colour (gridBackground));
    const auto on = getToggleState();
    if (on || isDragHover)
    {
        const auto corner = 0.05f * (float) getHeight();
        // A drag hover wins over the selected fill, but a selected tile keeps its outline
        // meanwhile.
        g.setColour (on && ! isDragHover ? selectedFillColour : juce::Colour (dragHoverFill));
        g.fillRoundedRectangle (bodyArea, corner);
        if (on)
        {
            g.setColour (juce::Colour (selectedOutline));
            g.drawRoundedRectangle (bodyArea, corner, 1.0f);
        }
    }
    else if (backgroundImage != nullptr && backgroundImage->isValid())
    {
        g.setOpacity (getAlpha());
        g.drawImage (*backgroundImage, getLocalBounds().toFloat());
    }
    paintPicture (g);
}

void QFLibraryThumbnail::paintPicture (juce::Graphics& g)
{
    if (! imageSource)
        return;

    // The source is asked again at each paint, in the rounded size of the picture area.
    madeImage = imageSource (juce::roundToInt (imageArea.getWidth()), juce::roundToInt (imageArea.getHeight()));
    if (! madeImage.isValid())
        return;

    // Restores the clip afterwards, so that a label painted later is not cut to the picture's
    // corners.
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (imageArea, juce::jmin (0.1f * imageArea.getHeight(),
                                                     juce::jmin (imageArea.getWidth(), imageArea.getHeight()) / 2.0f));
    g.reduceClipRegion (clip);
    g.setOpacity (getAlpha());
    g.drawImage (madeImage, imageArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
}

void QFLibraryThumbnail::paintLabel (juce::Graphics& g, const juce::String& text)
{
    // The default 7% gives a tile 100 high a font height of 7 when narrow and 8.4 when wide.
    const auto height = (float) getHeight() * fontHeightPercent / 100.0f * (isNarrow ? 1.0f : 1.2f);
    g.setFont (QFFonts::getSemiBoldFont (height, 0.1f));
    g.setColour (getToggleState() ? textColour : juce::Colour (unselectedText));
    g.drawFittedText (text, labelArea.toNearestInt(), juce::Justification::centred, 2, 1.0f);
}

void QFLibraryThumbnail::mouseDown (const juce::MouseEvent& event)
{
    // The base class comes first because it fires the click on the press; the scroll is only armed
    // after that.
    juce::Button::mouseDown (event);
    if (event.source.isTouch() && dragScroller != nullptr)
        dragScroller->beginDrag();
}

void QFLibraryThumbnail::mouseUp (const juce::MouseEvent& event)
{
    // The press already clicked (tiles fire on mouse-down); a scroll only must not leave it held.
    if (event.source.isTouch() && dragScroller != nullptr && dragScroller->hasDragged)
    {
        setState (juce::Button::buttonNormal);
        return;
    }
    juce::Button::mouseUp (event);
}
