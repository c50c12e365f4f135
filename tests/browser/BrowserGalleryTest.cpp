// Pictures of the library page over the generated library, for a person to look at: closed rows,
// an open row, a filter set, and a rename in progress. They land in build/gallery/browser/.

#include "browser/LibraryPageGallery.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
class BrowserGalleryTest : public LibraryPageGallery
{
protected:
    /** Writes the page and checks that the list shows rows: some of it is the row colour. */
    void writePage (const juce::String& name)
    {
        const auto image = writePicture (*page, name);
        const auto listArea = page->presetList->getBounds().withHeight (page->presetList->getClosedRowHeight());
        EXPECT_LT (testsupport::countPixelsUnlike (image, listArea, juce::Colour (0xff25252f)),
                   listArea.getWidth() * listArea.getHeight())
            << "the first row is shaded";
    }
};

TEST_F (BrowserGalleryTest, ClosedRows)
{
    library().setLoadedPreset ("UMy Sketch 2");
    page->updateView();
    writePage ("closed-rows");
}

TEST_F (BrowserGalleryTest, OpenRow)
{
    auto& list = *page->presetList;
    auto* item = list.findItem ("UMy Sketch 1");
    ASSERT_NE (item, nullptr);
    item->setSelected (true, true);
    item->setOpen (true);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([item] { return ! item->isAnimating(); }));
    writePage ("open-row");
}

TEST_F (BrowserGalleryTest, FilterSet)
{
    library().setBrowserFolder (Folder::sounds);
    library().setSelectedPackIndex (0);
    library().setPresetFilterCategory ((juce::uint8) 129);
    writePage ("filter-set");
    EXPECT_TRUE (page->packEditor->isVisible());
}

TEST_F (BrowserGalleryTest, RenameInProgress)
{
    auto* row = rowOf (*page->presetList, "UMy Sketch 3");
    ASSERT_NE (row, nullptr);
    row->startRename();
    row->nameEditor.setText ("Evening Bells (take 2)");
    writePage ("rename");
    EXPECT_TRUE (row->nameEditor.isVisible());
}
} // namespace
} // namespace browsertest
