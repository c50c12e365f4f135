#pragma once

#include "browser/QFLibraryThumbnail.h"

/** A tile of the category grid: the category's picture and name. */
class QFPresetCategoryThumbnail : public QFLibraryThumbnail
{
public:
    QFPresetCategoryThumbnail (qfl::ViewportDragScroller* dragScroller, const juce::Image* backgroundImage,
                               juce::uint8 category);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** The category's name; empty outside the table. */
    juce::String getLabel() const;

    const juce::uint8 category;
};
