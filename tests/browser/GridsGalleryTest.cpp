// Pictures of the library page's grids, tag filter, save dialog, pack editor and colour picker
// over the generated library, for a person to look at. They land in build/gallery/browser/.

#include "browser/LibraryPageGallery.h"

#include "browser/QFBrowserItem.h"
#include "browser/QFColourPicker.h"
#include "browser/QFLibraryThumbnailViewport.h"
#include "browser/QFPackThumbnail.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
// Each test puts the library and the page into one state and writes pictures of it. The checks are
// coarse, since the pictures are meant for the eye: most only make sure that something was drawn.
class GridsGalleryTest : public LibraryPageGallery
{
protected:
    // Written out here, while the fill and the chosen label's colour are read from the tiles, so a
    // new dim colour has to be entered here too.
    static constexpr juce::uint32 unselectedLabel = 0xff9395aa;

    /** Writes the component and checks that it is not one flat colour. */
    static void write (juce::Component& component, const juce::String& name)
    {
        const auto image = writePicture (component, name);
        const auto corner = image.getPixelAt (0, 0);
        // One pixel that differs from the top left corner by more than the tolerance is enough, so
        // this catches an empty picture and little else.
        EXPECT_GT (testsupport::countPixelsUnlike (image, image.getBounds(), corner, 8), 0) << name;
    }
};

TEST_F (GridsGalleryTest, CategoryGrid)
{
    library().setPresetFilterCategory (130);
    // Category 129 has name 1, so 130 belongs to tile 2. The tile is switched on without
    // notification, which changes its look but runs no click action.
    page->categoryBox->thumbnails[2]->setToggleState (true, juce::dontSendNotification);
    const auto image = writePicture (*page, "grid-categories");

    // The chosen tile is filled and labelled in white; the others keep their dim labels.
    auto& chosen = *page->categoryBox->thumbnails[2];
    auto& other = *page->categoryBox->thumbnails[0];
    // The inset of 4 keeps the tile's edge out of the count, so a tolerance of 2 is enough for the
    // flat fill.
    const auto body = onPage (chosen, chosen.bodyArea.reduced (4.0f).toNearestInt());
    EXPECT_GT (testsupport::countPixelsLike (image, body, chosen.selectedFillColour, 2), 100);
    EXPECT_GT (testsupport::countPixelsLike (image, onPage (chosen, chosen.labelArea.toNearestInt()), chosen.textColour,
                                             30),
               20);
    EXPECT_EQ (testsupport::countPixelsLike (image, onPage (other, other.labelArea.toNearestInt()), other.textColour,
                                             30),
               0);
    // A label that was not drawn at all would pass the check for no white, so the dim colour has
    // to be found too.
    EXPECT_GT (testsupport::countPixelsLike (image, onPage (other, other.labelArea.toNearestInt()),
                                             juce::Colour (unselectedLabel), 30),
               20);
}

TEST_F (GridsGalleryTest, PackGrid)
{
    page->sections.setPanelSize (page->packViewport.get(), 560, false);
    // The click is only posted here; writePicture delivers it before it takes the picture.
    page->packThumbnailBox->getThumbnailOfPack (1)->triggerClick();
    write (*page, "grid-packs");
    write (*page->packThumbnailBox, "grid-packs-alone");
}

TEST_F (GridsGalleryTest, PackEditorCollapsedAndEditing)
{
    library().packs[1].author = "Ada Quill";
    library().packs[1].description = "Soft felt piano recorded close, with the room and pedal noise kept.";
    library().setSelectedPackIndex (1);
    page->packThumbnailBox->packsUpdated();
    write (*page, "pack-editor-collapsed");

    page->packEditor->editButton->triggerClick();
    // The click has to arrive before the page is laid out again, because the editor's height
    // depends on whether it is editing.
    testsupport::deliverPendingMessages();
    page->resized();
    page->packEditor->getColourRow (2).setSelectedColour (juce::Colour (0xff3fa7ff), true);
    write (*page, "pack-editor-editing");
    write (*page->packEditor, "pack-editor-alone");
}

TEST_F (GridsGalleryTest, FilterChipsAndSearch)
{
    library().setPresetFilterTags ({ 130, 4, 12 });
    library().setPresetFilterWildcard ("Glass");
    // The page from SetUp is replaced, so the new filter box is built over the filter that is
    // already set.
    openPage();
    write (*page, "filter-chips");
    write (*page->filterBox, "filter-box-alone");
}

TEST_F (GridsGalleryTest, SaveDialog)
{
    library().setLoadedPreset ("IFelt Piano/Glass 2");
    page->showSavePresetPanel (true);
    // The tags are assigned straight to the field, so the buttons have to be updated by a call of
    // their own.
    page->savePresetPanel->tags = { 130, 4, 0 };
    page->savePresetPanel->updateTagButtons();
    write (*page, "save-dialog");
    write (*page->savePresetPanel, "save-dialog-alone");
}

TEST_F (GridsGalleryTest, ColourPicker)
{
    QFColourSelectorComponent row (manager(), QFColourDestinations::layer3Colour, "Layer 3 Colour");
    row.setSize (460, 31);
    row.setSelectedColour (juce::Colour (0xff70cf97), false);
    write (row, "colour-row");

    // Built directly on the row instead of in a call-out, the picker needs no display. It is
    // declared after the row it points to and so is destroyed first.
    QFColourSelectorComponent::QFColourPicker picker (&row);
    picker.setSize (207, 276);
    write (picker, "colour-picker");
}
} // namespace
} // namespace browsertest
