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
    juce::Image writePage (const juce::String& name)
    {
        const auto image = writePicture (*page, name);
        const auto listArea = page->presetList->getBounds().withHeight (page->presetList->getClosedRowHeight());
        EXPECT_LT (testsupport::countPixelsUnlike (image, listArea, juce::Colour (0xff25252f)),
                   listArea.getWidth() * listArea.getHeight())
            << "the first row is shaded";
        return image;
    }

    /** The box the row paints its name in: from two row heights in, one row high, up to the dot
        that marks a selected row left of its edit button. */
    juce::Rectangle<int> nameBoxOf (const juce::String& key)
    {
        auto* row = rowOf (*page->presetList, key);
        if (row == nullptr)
            return {};
        const int h = page->presetList->getClosedRowHeight();
        return onPage (*row, { 2 * h, 0, row->editButton.getX() - h / 2 - 2 * h, h });
    }

    /** Some pixels of the name colour inside the row's name box. */
    void expectNameDrawn (const juce::Image& image, const juce::String& key, juce::Colour colour)
    {
        const auto box = nameBoxOf (key);
        ASSERT_FALSE (box.isEmpty()) << key;
        EXPECT_GT (testsupport::countPixelsLike (image, box, colour, 30), 30) << key;
    }

    static constexpr juce::uint32 loadedNameColour = 0xfff64c70;
};

TEST_F (BrowserGalleryTest, ClosedRows)
{
    library().setLoadedPreset ("UMy Sketch 2");
    page->updateView();
    const auto image = writePage ("closed-rows");
    expectNameDrawn (image, "UMy Sketch 1", juce::Colours::white);
    expectNameDrawn (image, "UMy Sketch 2", juce::Colour (loadedNameColour));
    EXPECT_EQ (testsupport::countPixelsLike (image, nameBoxOf ("UMy Sketch 1"), juce::Colour (loadedNameColour), 30), 0)
        << "only the loaded preset's name is in the loaded colour";
}

TEST_F (BrowserGalleryTest, OpenRow)
{
    auto& list = *page->presetList;
    auto* item = list.findItem ("UMy Sketch 1");
    ASSERT_NE (item, nullptr);
    item->setSelected (true, true);
    item->setOpen (true);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([item] { return ! item->isAnimating(); }));
    const auto image = writePage ("open-row");
    expectNameDrawn (image, "UMy Sketch 1", juce::Colours::white);
    auto* row = rowOf (list, "UMy Sketch 1");
    ASSERT_NE (row, nullptr);
    EXPECT_GT (row->getHeight(), list.getClosedRowHeight()) << "the open row shows its tags below its name";
    const auto edit = row->editButton.getBounds();
    const auto dot =
        onPage (*row, { edit.getX() - edit.getHeight() / 5, edit.getY(), edit.getHeight() / 5, edit.getHeight() });
    EXPECT_GT (testsupport::countPixelsLike (image, dot, juce::Colours::white, 30), 0) << "the selected row's dot";
}

TEST_F (BrowserGalleryTest, FilterSet)
{
    library().setBrowserFolder (Folder::sounds);
    library().setSelectedPackIndex (0);
    library().setPresetFilterCategory ((juce::uint8) 129);
    const auto image = writePage ("filter-set");
    const auto editor = page->packEditor->getBounds();
    EXPECT_GT (testsupport::countPixelsUnlike (image, editor, image.getPixelAt (editor.getX() + 1, editor.getY() + 1),
                                               8),
               100)
        << "the pack editor shows the pack";
    EXPECT_TRUE (page->packEditor->isVisible());
}

TEST_F (BrowserGalleryTest, RenameInProgress)
{
    auto* row = rowOf (*page->presetList, "UMy Sketch 3");
    ASSERT_NE (row, nullptr);
    row->startRename();
    row->nameEditor.setText ("Evening Bells (take 2)");
    const auto image = writePage ("rename");
    EXPECT_GT (testsupport::countPixelsLike (image, onPage (*row, row->nameEditor.getBounds()), juce::Colours::white,
                                             30),
               30)
        << "the name being typed";
    EXPECT_TRUE (row->nameEditor.isVisible());
}
} // namespace
} // namespace browsertest
