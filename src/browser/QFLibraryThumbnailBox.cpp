/*
 * Arranges the tiles in a wrapping grid, renders the shadow image they share and clears the
 * selection on a press between them. The box listens to the library manager for as long as it
 * lives. Layout has to come before the shadow, which is drawn from the first tile's freshly
 * computed picture area.
 */
#include "browser/QFLibraryThumbnailBox.h"
#include "core/QFColours.h"

QFLibraryThumbnailBox::QFLibraryThumbnailBox (QFLibraryManager& library, qfl::ViewportDragScroller* scroller)
    : libraryManager (library), dragScroller (scroller)
{
    setOpaque (true);
    libraryManager.listeners.add (this);
}

QFLibraryThumbnailBox::~QFLibraryThumbnailBox()
{
    libraryManager.listeners.remove (this);
}

void QFLibraryThumbnailBox::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::darkBackground);
}

void QFLibraryThumbnailBox::resized()
{
    juce::FlexBox flex;
    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::wrap;
    flex.alignContent = juce::FlexBox::AlignContent::stretch;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    const auto width = (float) getWidth();
    // Two tiles of 48% fit beside each other and a third wraps: at width 500 the row is 490 wide
    // and a tile 240.
    for (auto& thumbnail : thumbnails)
        flex.items.add (juce::FlexItem (*thumbnail).withWidth (0.48f * width).withFlex (0.0f, 1.0f));

    const auto margin = getWidth() / 100;
    flex.performLayout (juce::Rectangle<int> (margin, 0, getWidth() - 2 * margin, getHeight()));
    renderShadowImage();
}

void QFLibraryThumbnailBox::renderShadowImage()
{
    // With no tiles, or a first tile without a size, the previous image stays.
    if (thumbnails.empty())
        return;

    const auto& first = *thumbnails.front();
    if (first.getWidth() <= 0 || first.getHeight() <= 0)
        return;

    shadowImage = juce::Image (juce::Image::ARGB, first.getWidth(), first.getHeight(), true);
    juce::Graphics g (shadowImage);
    dropShadow.drawForPath (g, QFLibraryThumbnail::makeFramePath (first.imageArea, (float) first.getWidth(),
                                                                  (float) first.getHeight()));
}

void QFLibraryThumbnailBox::switchAllOff()
{
    // The callbacks run inside this loop, so they must not add or remove tiles. A tile that is
    // already off sends nothing.
    for (auto& thumbnail : thumbnails)
        thumbnail->setToggleState (false, juce::sendNotificationSync);
}

void QFLibraryThumbnailBox::mouseDown (const juce::MouseEvent& event)
{
    switchAllOff();
    if (event.source.isTouch() && dragScroller != nullptr)
        dragScroller->beginDrag();
}
