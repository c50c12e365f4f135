// The library page: its proportional layout, the navigator's folder rows and the section headers.

#include "browser/BrowserFixture.h"

#include "browser/QFBrowserItem.h"
#include "browser/QFLibraryPanel.h"
#include "browser/QFNavigatorHeader.h"
#include "browser/QFPackThumbnail.h"
#include "core/QFLibraryVocabulary.h"
#include "editor/QFTextButton.h"
#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace browsertest
{
namespace
{
using Rect = juce::Rectangle<int>;

// Each test starts with a page of 1000 x 700 over a freshly generated library. Tests change the
// library or act on the page's parts and then check that the other side has followed, so most need
// no window.
class LibraryPanelTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        generateLibrary();
        page = makePage (1000, 700);
    }

    // Releases the page while the instance it was built on is still complete.
    void TearDown() override { page.reset(); }

    QFLibraryPanel::BrowserItem& row (int id)
    {
        // Rows count from 0 in the navigator: 1 is the user folder, 2 the favourites, and 3 and 4
        // are actions. Neither the lookup nor the cast is checked, so the id must name an existing
        // row.
        return *static_cast<QFLibraryPanel::BrowserItem*> (page->rootItem->getSubItem (id));
    }

    std::unique_ptr<QFLibraryPanel> page;
};

TEST_F (LibraryPanelTest, LayoutFollowsThePageInProportion)
{
    // 1000 x 700: left column 200, search 54, filter 175, gap 28, Browse 53, middle 290, margin 7.
    EXPECT_EQ (page->searchBox->getBounds(), Rect (0, 0, 200, 54));
    EXPECT_EQ (page->filterBox->getBounds(), Rect (0, 54, 200, 175));
    // The top is 54 + 175 + 28 = 257, and 390 is what 700 leaves after 257 and the button's 53.
    // The button below starts at 644, not 647, so it overlaps the navigator's last three pixels
    // and leaves three free under itself.
    EXPECT_EQ (page->navigator.getBounds(), Rect (0, 257, 200, 390));
    EXPECT_EQ (page->browseMorePacksButton.getBounds(), Rect (0, 644, 200, 53));
    EXPECT_EQ (page->sections.getBounds(), Rect (200, 0, 290, 700));
    EXPECT_EQ (page->getThumbnailRowHeight(), 217);
    EXPECT_EQ (page->categoryBox->getHeight(), 7 * 217);
    EXPECT_EQ (page->packThumbnailBox->getHeight(), 2 * 217) << "three packs take two rows";
    EXPECT_EQ (page->presetList->referenceHeight, 700);
    EXPECT_EQ (page->presetList->getScrollBarThickness(), 10);

    struct Case
    {
        const char* name;
        bool packSelected;
        bool editing;
        bool saveDialog;
        Rect list;
        Rect top;
    };
    // The column starts at 200 + 290 = 490. Alone, the list keeps a margin of 7 above and below:
    // 700 - 14 = 686. Under a 175 high editor it starts at 182 and has 700 - 182 - 7 = 511 left;
    // under the 245 high dialog it starts at 252 and has 441. An editor in editing covers the
    // whole column, while the list keeps the bounds it has under the collapsed one.
    const Case cases[] {
        { "list alone", false, false, false, { 490, 7, 510, 686 }, {} },
        { "pack editor", true, false, false, { 490, 182, 510, 511 }, { 490, 0, 510, 175 } },
        { "pack editor editing", true, true, false, { 490, 182, 510, 511 }, { 490, 0, 510, 700 } },
        { "save dialog", true, false, true, { 490, 252, 510, 441 }, { 490, 0, 510, 245 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        library().setSelectedPackIndex (c.packSelected ? 1 : -1);
        page->packEditor->setEditing (c.editing, false);
        page->showSavePresetPanel (c.saveDialog);
        EXPECT_EQ (page->presetList->getBounds(), c.list);
        // Visibility follows the pack selection alone, so the editor counts as visible even while
        // the save dialog is up. In that case only the dialog's bounds are compared.
        EXPECT_EQ (page->packEditor->isVisible(), c.packSelected);
        if (c.saveDialog)
        {
            EXPECT_EQ (page->savePresetPanel->getBounds(), c.top);
        }
        else if (c.packSelected)
        {
            EXPECT_EQ (page->packEditor->getBounds(), c.top);
        }
    }
}

TEST_F (LibraryPanelTest, ATinyPageKeepsEverySizeInside)
{
    // An empty page, one smaller than a margin, and a narrow one: sizes at which taking margins
    // and fixed parts off could go below zero.
    for (const auto size : { Rect (0, 0, 0, 0), Rect (0, 0, 3, 2), Rect (0, 0, 40, 700) })
    {
        page->setSize (size.getWidth(), size.getHeight());
        for (auto* child : page->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
}

TEST_F (LibraryPanelTest, UserRowKeepsOnlyAPackThatHoldsUserPresets)
{
    library().setSelectedPackIndex (1);
    row (1).setSelected (true, true);
    EXPECT_EQ (library().getSelectedPackIndex(), -1) << "Felt Piano holds no user preset";
    EXPECT_EQ (library().getBrowserFolder(), Folder::user);
    // With the pack dropped the list is not narrowed, so all four user presets show.
    EXPECT_EQ (page->presetList->getKeys().size(), 4);

    // Selecting a row that is already selected changes nothing, so another row is chosen before
    // the user row is tried again.
    row (0).setSelected (true, true);
    // Pack 2 now holds one user preset, which is enough to keep it selected. The list then shows
    // only what is both in the pack and the user's own.
    library().addPresetToPack ("UMy Sketch 2", 2);
    library().setSelectedPackIndex (2);
    row (1).setSelected (true, true);
    EXPECT_EQ (library().getSelectedPackIndex(), 2);
    EXPECT_EQ (page->presetList->getKeys(), juce::StringArray { "UMy Sketch 2" });
}

TEST_F (LibraryPanelTest, ActionRowsNeverBecomeTheFolder)
{
    EXPECT_FALSE (row (3).canBeSelected());
    EXPECT_FALSE (row (4).canBeSelected());
    // A real folder is selected first, so there is a known value that the two action rows must
    // leave alone.
    row (2).setSelected (true, true);
    row (3).setSelected (true, true);
    row (4).setSelected (true, true);
    EXPECT_EQ (library().getBrowserFolder(), Folder::favourites);

    // Create Pack clears the pack selection and opens the editor for a new pack.
    library().setSelectedPackIndex (0);
    auto button = row (4).createItemComponent();
    ASSERT_NE (dynamic_cast<juce::Button*> (button.get()), nullptr);
    // Calling onClick directly runs the action at once, with no message to deliver.
    static_cast<juce::Button*> (button.get())->onClick();
    EXPECT_EQ (library().getSelectedPackIndex(), -1);
    EXPECT_TRUE (page->packEditor->isVisible());
    EXPECT_TRUE (page->packEditor->editing);
    EXPECT_EQ (library().getBrowserFolder(), Folder::favourites);
    // A plain folder row supplies no component of its own, unlike the action row above.
    EXPECT_EQ (row (0).createItemComponent(), nullptr);
}

TEST_F (LibraryPanelTest, FolderChangesSelectTheirRow)
{
    // The change comes from the library and not from a click, and the rows have followed by the
    // time the call returns.
    library().setBrowserFolder (Folder::favourites);
    EXPECT_TRUE (row (2).isSelected());
    EXPECT_FALSE (row (0).isSelected());
}

TEST_F (LibraryPanelTest, UpdateViewSelectsTheLoadedPreset)
{
    library().setLoadedPreset ("IFelt Piano/Glass 2");
    page->updateView();
    EXPECT_TRUE (row (0).isSelected());
    EXPECT_EQ (page->presetList->getSelectedKeys(), juce::StringArray { "IFelt Piano/Glass 2" });
}

// Clicks through the window's mouse input: a pack's tile narrows the list to the pack, a click
// on a row's name selects the row and a double click loads its preset.
TEST_F (LibraryPanelTest, ClickingAPackShowsItsPresetsAndDoubleClickingARowLoadsIt)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";

    testsupport::DesktopWindow window (*page);
    auto& tile = *page->packThumbnailBox->getThumbnailOfPack (1);
    // The window holds the page, so the click point is converted from the tile's coordinates to
    // the page's.
    const auto tileCentre = page->getLocalPoint (&tile, tile.getLocalBounds().getCentre());
    ASSERT_TRUE (page->getLocalBounds().contains (tileCentre)) << "the tile shows on the page";
    window.click (tileCentre);
    testsupport::deliverPendingMessages();

    EXPECT_EQ (library().getSelectedPackIndex(), 1);
    auto& list = *page->presetList;
    const auto keys = list.getKeys();
    EXPECT_EQ (keys.size(), GeneratedLibrary::presetsPerPack[1]);
    for (const auto& key : keys)
        EXPECT_TRUE (key.startsWith ("IFelt Piano/")) << key;

    const auto key = keys[2];
    auto* row = rowOf (list, key);
    ASSERT_NE (row, nullptr);
    const int h = list.getClosedRowHeight();
    // The name starts two row heights in, so ten pixels further lies on it, and half a row height
    // is the middle of a closed row.
    const auto onName = page->getLocalPoint (row, juce::Point<int> (2 * h + 10, h / 2));
    window.click (onName);
    EXPECT_EQ (list.getSelectedKeys(), juce::StringArray { key });
    EXPECT_NE (library().getLoadedPreset(), key) << "one click only selects";

    window.doubleClick (onName);
    // Loading is not finished when the double click returns, so messages are pumped until the key
    // arrives; running out of time fails the test.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return library().getLoadedPreset() == key; }));
}

TEST_F (LibraryPanelTest, HeadersNameTheChosenPackAndCategory)
{
    using Header = QFLibraryPanel::NavigatorHeader;
    // Nineteen characters still fit. Twenty are cut to the first 18 with two dots after them. The
    // last name has 19 letters but more bytes than that in UTF-8, so a count of bytes would cut
    // it.
    EXPECT_EQ (Header::shortenPackName ("Nineteen characters"), "Nineteen characters");
    EXPECT_EQ (Header::shortenPackName ("Twenty characters!!!"), "Twenty characters!..");
    EXPECT_EQ (Header::shortenPackName (juce::CharPointer_UTF8 ("Åäöüéèêëïîôûçñßøæœ€")),
               juce::String (juce::CharPointer_UTF8 ("Åäöüéèêëïîôûçñßøæœ€")))
        << "counted in code points";

    EXPECT_EQ (page->packsHeader->getText(), "PACKS");
    library().setSelectedPackIndex (2);
    EXPECT_EQ (page->packsHeader->getText(), "PACKS: Night Drive Synths");
    // With three packs, index 9 names none, and the header falls back to its bare title.
    library().setSelectedPackIndex (9);
    EXPECT_EQ (page->packsHeader->getText(), "PACKS");

    EXPECT_EQ (page->categoriesHeader->getText(), "CATEGORIES");
    library().setPresetFilterCategory ((juce::uint8) 129);
    EXPECT_EQ (page->categoriesHeader->getText(), "CATEGORIES: " + QFLibraryVocabulary::soundCategoryNames[1]);
    // An unknown category behaves differently from an unknown pack: the colon stays, with an empty
    // name after it.
    library().setPresetFilterCategory ((juce::uint8) 250);
    EXPECT_EQ (page->categoriesHeader->getText(), "CATEGORIES: ");
}
TEST_F (LibraryPanelTest, CreatePackWhileOneIsSelectedAppendsTheNewPack)
{
    // A selected pack is the hard case here, because a save that still used the old selection
    // would overwrite Felt Piano instead of adding a pack.
    library().setSelectedPackIndex (1);
    page->packThumbnailBox->packsUpdated();
    auto button = row (4).createItemComponent();
    static_cast<juce::Button*> (button.get())->onClick();
    ASSERT_TRUE (page->packEditor->editing);
    EXPECT_FALSE (page->packThumbnailBox->getThumbnailOfPack (1)->getToggleState());
    EXPECT_EQ (page->packEditor->getBounds(), Rect (490, 0, 510, 700)) << "the editing form covers the column";

    page->packEditor->nameEditor->setText ("Fresh Pack", true);
    page->packEditor->saveButton->triggerClick();
    testsupport::deliverPendingMessages();
    ASSERT_EQ (library().packs.size(), 4u);
    // The old pack keeps its name and place; the new one goes to the end at index 3 and becomes
    // the selected one.
    EXPECT_EQ (library().packs[1].name, "Felt Piano");
    EXPECT_EQ (library().packs[3].name, "Fresh Pack");
    EXPECT_EQ (library().getSelectedPackIndex(), 3);
    EXPECT_TRUE (page->packThumbnailBox->getThumbnailOfPack (3)->getToggleState());
    EXPECT_EQ (page->packEditor->getBounds(), Rect (490, 0, 510, 175)) << "collapsed to its header";
}

TEST_F (LibraryPanelTest, TheSaveDialogOpensOnTheLoadedPresetAndEndsAPackEdit)
{
    library().setLoadedPreset ("IFelt Piano/Glass 2");
    library().setSelectedPackIndex (1);
    // The edit is started first so that opening the dialog has one to end.
    page->packEditor->setEditing (true, false);
    page->showSavePresetPanel (true);
    EXPECT_FALSE (page->packEditor->editing);
    EXPECT_EQ (library().cachedPack, nullptr);
    EXPECT_TRUE (page->savePresetPanel->isVisible());
    EXPECT_EQ (page->savePresetPanel->nameEditor.getText(), "Glass 2");
    EXPECT_EQ (page->savePresetPanel->tags, library().getLoadedPresetTags());

    page->savePresetPanel->closeButton.triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (page->savePresetPanel->isVisible()) << "the page's own close action until another is installed";
}
TEST_F (LibraryPanelTest, TheBrowseButtonsPictureStaysInsideItsShape)
{
    auto& button = page->browseMorePacksButton;
    const auto picture = testsupport::snapshot (button);
    // This fourfold picture is only for the gallery; the checks below count in the one at normal
    // size.
    testsupport::writeGalleryImage (testsupport::snapshot (button, 4.0f), "browser", "browse-more-packs");
    const auto shape = button.getShapeArea ((float) button.getWidth(), (float) button.getHeight()).toNearestInt();
    // The picture's area may reach past the button, where the snapshot has no pixels, so it is cut
    // to the button's bounds.
    const auto keys =
        juce::Rectangle<int> (button.getImageArea().toNearestInt()).getIntersection (button.getLocalBounds());
    // The part of the picture's area that lies higher than the shape. If the area starts at or
    // below the shape's top, this is empty and the count is 0.
    const auto above = keys.withBottom (shape.getY());
    // A quarter of the shape's height is taken off each side, which keeps the count away from the
    // edges.
    const auto inside = keys.getIntersection (shape.reduced (shape.getHeight() / 4));
    constexpr int tolerance = 30;
    EXPECT_GT (testsupport::countPixelsLike (picture, inside, juce::Colours::white, tolerance), 10) << "keys inside";
    EXPECT_EQ (testsupport::countPixelsLike (picture, above, juce::Colours::white, tolerance), 0) << "none above";
}

/** The columns of a picture that hold pixels of the colour, left to right. */
std::vector<bool> inkColumns (const juce::Image& picture, juce::Colour ink, int tolerance)
{
    std::vector<bool> columns ((size_t) picture.getWidth());
    // Each column is counted as a rectangle one pixel wide and as high as the picture.
    for (int x = 0; x < picture.getWidth(); ++x)
        columns[(size_t) x] =
            testsupport::countPixelsLike (picture, { x, 0, 1, picture.getHeight() }, ink, tolerance) > 0;
    return columns;
}

/** Runs of inked columns: one per letter of a text whose letters do not touch. */
int countInkRuns (const std::vector<bool>& columns)
{
    int runs = 0;
    // A run counts where it begins, at an inked column with none before it. Columns 0 1 1 0 1 give
    // two runs.
    for (size_t x = 0; x < columns.size(); ++x)
        runs += columns[x] && (x == 0 || ! columns[x - 1]) ? 1 : 0;
    return runs;
}

TEST_F (LibraryPanelTest, TheBrowseButtonsTextEndsBeforeItsPicture)
{
    // A text colour found nowhere in the picture tells the letters from the white keys.
    const auto ink = juce::Colours::red;
    constexpr int tolerance = 100;
    constexpr float scale = 4.0f;
    auto& button = page->browseMorePacksButton;
    // Set before both snapshots, since the second button copies its look from this one.
    button.textColour = ink;
    const auto picture = testsupport::snapshot (button, scale);
    testsupport::writeGalleryImage (picture, "browser", "browse-more-packs-text");

    // A reference without a picture: the same text, font share and height, but four times the
    // width, so no letter is cut or covered. Its count of runs is what the real button has to
    // reach.
    QFTextButton unobstructed (juce::Colours::transparentBlack);
    unobstructed.setButtonText (button.getButtonText());
    unobstructed.fontHeightPercent = button.fontHeightPercent;
    unobstructed.textColour = ink;
    unobstructed.setSize (4 * button.getWidth(), button.getHeight());
    const auto letters = countInkRuns (inkColumns (testsupport::snapshot (unobstructed, scale), ink, tolerance));
    // Letters that touched would merge into a few runs, and comparing the counts would prove
    // little. It also makes sure that there is ink to look for.
    ASSERT_GE (letters, 10) << "the letters stand apart";

    // Component coordinates have to be multiplied by the scale to match columns of the enlarged
    // picture.
    const auto pictureLeft = (int) (button.getImageArea().getX() * scale);
    const auto under = picture.getBounds().withLeft (pictureLeft);
    EXPECT_EQ (testsupport::countPixelsLike (picture, under, ink, tolerance), 0) << "no letter under the picture";

    const auto columns = inkColumns (picture, ink, tolerance);
    // A letter that was cut off, covered or squeezed into its neighbour would lower the count.
    EXPECT_EQ (countInkRuns (columns), letters) << "the whole text left of the picture";
    const auto first = (int) (std::find (columns.begin(), columns.end(), true) - columns.begin());
    // The reverse search gives the number of columns up to and including the last inked one, and
    // one less is its index. For 0 1 1 0 1 0 that is 5 - 1 = 4.
    const auto last = (int) (columns.rend() - std::find (columns.rbegin(), columns.rend(), true)) - 1;
    // Halfway between the left edge of the text area and that of the picture, both in enlarged
    // pixels. The tolerance below is likewise three button pixels, or twelve here.
    const auto freeCentre = ((float) button.getTextArea().getX() * scale + (float) pictureLeft) / 2.0f;
    EXPECT_NEAR ((float) (first + last) / 2.0f, freeCentre, 3.0f * scale) << "centred in the free part";
}
} // namespace
} // namespace browsertest
