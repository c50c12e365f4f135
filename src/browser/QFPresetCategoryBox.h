#pragma once

#include "browser/QFLibraryThumbnailBox.h"

/** The grid of the 14 sound categories. Switching a tile on sets the library's category filter to
    its category, switching it off clears the filter. The tiles are set from the filter once, when
    they are made. */
class QFPresetCategoryBox : public QFLibraryThumbnailBox
{
public:
    QFPresetCategoryBox (QFLibraryManager& libraryManager, qfl::ViewportDragScroller* dragScroller);

private:
    void categoryClicked (size_t position);
};
