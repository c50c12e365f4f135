#pragma once

#include "browser/QFLibraryPanel.h"
#include "core/qfl/ViewportDragScroller.h"

/** The scrolling viewport around a thumbnail grid. While the grid fits, a thin empty track stays
    where the scroll bar would be; a press under a short pack grid switches its tiles off, which clears the pack selection. */
class QFLibraryPanel::LibraryThumbnailViewport : public juce::Viewport
{
public:
    LibraryThumbnailViewport (QFLibraryManager& libraryManager, bool holdsPackGrid);

    void paintOverChildren (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    qfl::ViewportDragScroller dragScroller { *this };

private:
    QFLibraryManager& libraryManager;
    const bool holdsPackGrid;
};
