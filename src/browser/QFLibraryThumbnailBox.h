#pragma once

#include "browser/QFLibraryThumbnail.h"
#include "editor/QFCachedDropShadow.h"
#include "library/QFLibraryManager.h"

#include "core/QFColours.h"
#include <memory>
#include <vector>

/** A grid of library tiles, two per row, filling the box. The tiles share one shadow image of the
    picture frame, rendered again at every layout. A press between the tiles switches them all off
    (clearing what they select). Message thread only. */
class QFLibraryThumbnailBox : public juce::Component, public QFLibraryManager::Listener
{
public:
    QFLibraryThumbnailBox (QFLibraryManager& libraryManager, qfl::ViewportDragScroller* dragScroller);
    ~QFLibraryThumbnailBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

    void renderShadowImage();
    /** Switches every tile off, each with its click and state notifications. */
    void switchAllOff();

    QFLibraryManager& libraryManager;
    qfl::ViewportDragScroller* const dragScroller;
    std::vector<std::unique_ptr<QFLibraryThumbnail>> thumbnails;
    juce::Image shadowImage;
    QFCachedDropShadow dropShadow { juce::DropShadow (QFColours::dropShadow, 18, {}) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLibraryThumbnailBox)
};
