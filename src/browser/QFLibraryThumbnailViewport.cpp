#include "browser/QFLibraryThumbnailViewport.h"

#include "browser/QFLibraryThumbnailBox.h"
#include "core/QFColours.h"

using Viewport = QFLibraryPanel::LibraryThumbnailViewport;

Viewport::LibraryThumbnailViewport (QFLibraryManager& library, bool packGrid)
    : juce::Viewport (juce::String()), libraryManager (library), holdsPackGrid (packGrid)
{
    setScrollBarsShown (true, false);
    getVerticalScrollBar().setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void Viewport::paintOverChildren (juce::Graphics& g)
{
    if (getVerticalScrollBar().isVisible())
        return;

    const auto thickness = (float) getScrollBarThickness();
    // The radius is half the track's width, which rounds its ends fully: a thickness of 10 gives a
    // track 3.5 wide with a radius of 1.75.
    const auto width = juce::jmin ((float) getWidth(), 0.35f * thickness);
    g.setColour (QFColours::buttonFill);
    g.fillRoundedRectangle ((float) getWidth() - width, 0.0f, width, (float) getHeight(), 0.175f * thickness);
}

void Viewport::mouseDown (const juce::MouseEvent& event)
{
    juce::Viewport::mouseDown (event);

    const auto* content = getViewedComponent();
    // Content that reaches the press, or no content at all, leaves nothing more to do here.
    if (content == nullptr || event.y < content->getBottom())
        return;

    if (auto* grid = dynamic_cast<QFLibraryThumbnailBox*> (getViewedComponent()); grid != nullptr && holdsPackGrid)
        grid->switchAllOff();
    // The strip where the scroll bar would be does not start a touch scroll.
    if (event.source.isTouch() && event.x < getWidth() - getScrollBarThickness())
        dragScroller.beginDrag();
}
