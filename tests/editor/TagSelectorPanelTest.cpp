/*
 * Opens the tag panel in multi-choice or single-choice mode, drives it with clicks and checks
 * which buttons are lit, what the callbacks report and where the genre buttons stand. A multi
 * choice stays open and passes on the whole selection of three slots after each change, while a
 * single choice passes on one code and closes. The tests look at the result from two sides:
 * litCodes() reads the toggle state of the buttons in code order, and panel.tags holds the codes
 * in slot order. The fixture builds the shared images and sizes the panel before each test, so the
 * buttons have bounds to click on and measure.
 */
#include "core/QFImages.h"
#include "core/QFLibraryVocabulary.h"
#include "editor/QFTagSelectorPanel.h"

#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Tags = QFTagSelectorPanel::Tags;

// Tag codes are bytes. Code 0 stands for no tag and marks a free slot in the selection.
constexpr juce::uint8 afro = 1;
constexpr juce::uint8 house = 38;
// 133, from the range that begins at 128. The last test finds a button for 128 + 13 but none for
// 128 + 14.
constexpr juce::uint8 pads = 128 + 5;

/** A panel with the images the close mark needs, laid out at an editor's size. */
class TagSelectorPanelTest : public ::testing::Test
{
protected:
    // Sizing comes in the constructor body, after the images and the panel are built, and it makes
    // the panel lay out its children.
    TagSelectorPanelTest() { panel.setSize (1024, 768); }

    // Asks for a button for each possible byte, skips the codes that have none, and returns the
    // lit ones in rising code order whatever slot they hold.
    std::vector<juce::uint8> litCodes()
    {
        std::vector<juce::uint8> lit;
        // The counter is an int because a juce::uint8 would wrap from 255 to 0 and the loop would
        // never end.
        for (int code = 0; code < 256; ++code)
            if (auto* button = panel.getButtonForTag ((juce::uint8) code);
                button != nullptr && button->getToggleState())
                lit.push_back ((juce::uint8) code);
        return lit;
    }

    /** Press and release on the tag's button, as the mouse does. */
    void clickTag (juce::uint8 code)
    {
        auto* button = panel.getButtonForTag (code);
        // A failed ASSERT leaves only this helper, so the calling test goes on with its next line.
        ASSERT_NE (button, nullptr);
        testsupport::sendClick (*button, button->getLocalBounds().getCentre().toFloat());
    }

    // Declared before the panel, so the images exist when the panel is built and are released
    // after it is destroyed.
    std::shared_ptr<QFImages> images = QFImages::getOrCreateSharedInstance();
    QFTagSelectorPanel panel;
    std::vector<Tags> reported;
};
} // namespace

TEST_F (TagSelectorPanelTest, MultiChoiceFillsFreeSlotsThenReplacesInTurn)
{
    panel.openMultiChoice ({ afro, 0, 0 }, [this] (const Tags& tags) { reported.push_back (tags); });
    EXPECT_EQ (litCodes(), (std::vector<juce::uint8> { afro }));

    clickTag (house);
    EXPECT_EQ (panel.tags, (Tags { afro, house, 0 }));
    clickTag (afro);
    // Clicking a lit tag empties its slot and leaves the others where they are. The next tag then
    // takes the first free slot, here slot 0.
    EXPECT_EQ (panel.tags, (Tags { 0, house, 0 }));
    clickTag (pads);
    EXPECT_EQ (panel.tags, (Tags { pads, house, 0 }));
    clickTag (2);
    EXPECT_EQ (panel.tags, (Tags { pads, house, 2 }));

    // All three taken: the next tags replace slots 0, 1, 2 and then 0 again.
    const struct
    {
        juce::uint8 code;
        Tags after;
    } rotation[] { { 10, { 10, house, 2 } }, { 11, { 10, 11, 2 } }, { 12, { 10, 11, 12 } }, { 13, { 13, 11, 12 } } };
    for (const auto& step : rotation)
    {
        clickTag (step.code);
        EXPECT_EQ (panel.tags, step.after) << (int) step.code;
    }
    // Slot order is 13, 11, 12, but litCodes() reads in code order.
    EXPECT_EQ (litCodes(), (std::vector<juce::uint8> { 11, 12, 13 }));
    EXPECT_TRUE (panel.isVisible());

    // One report per change, each with the whole selection.
    ASSERT_EQ (reported.size(), 8u);
    EXPECT_EQ (reported.back(), (Tags { 13, 11, 12 }));
}

TEST_F (TagSelectorPanelTest, SingleChoiceReportsTheTagAndCloses)
{
    bool multiCalled = false;
    // Set before the single choice opens, to show that choosing a single tag leaves the
    // multi-choice callback alone.
    panel.onTagsChanged = [&multiCalled] (const Tags&) { multiCalled = true; };
    std::vector<int> chosen;
    panel.openSingleChoice (0, [&chosen] (juce::uint8 code) { chosen.push_back (code); });
    EXPECT_EQ (litCodes(), (std::vector<juce::uint8> { 0 }));

    clickTag (pads);
    EXPECT_EQ (chosen, std::vector<int> { pads });
    EXPECT_EQ (litCodes(), (std::vector<juce::uint8> { pads }));
    EXPECT_FALSE (panel.isVisible());

    // "-" chooses no tag.
    panel.openSingleChoice (house, [&chosen] (juce::uint8 code) { chosen.push_back (code); });
    // The earlier choice of pads is no longer lit: reopening starts from the code passed in.
    EXPECT_EQ (litCodes(), (std::vector<juce::uint8> { house }));
    clickTag (0);
    EXPECT_EQ (chosen, (std::vector<int> { pads, 0 }));
    EXPECT_FALSE (multiCalled);
}

TEST_F (TagSelectorPanelTest, GenreButtonsStandInCentredRowsOfSeven)
{
    for (const bool single : { false, true })
    {
        SCOPED_TRACE (single ? "single" : "multi");
        if (single)
            panel.openSingleChoice (0, {});
        else
            panel.openMultiChoice ({}, {});

        const auto genres = panel.getGenreArea();
        const auto width = panel.getButtonForTag (1)->getWidth();
        const auto rowHeight = panel.getRowHeight();
        // The expected corner of a block of 7 columns and 10 rows centred in the genre area, with
        // halves rounded down by integer division.
        const auto left = genres.getX() + (genres.getWidth() - 7 * width) / 2;
        const auto top = genres.getY() + (genres.getHeight() - 10 * rowHeight) / 2;
        EXPECT_EQ (panel.getButtonForTag (0)->isVisible(), single);

        const int first = single ? 0 : 1;
        for (int code = first; code < QFLibraryVocabulary::numGenres; ++code)
        {
            // Position counted from the first button shown. Code 8 is place 7 in multi-choice
            // mode, so row 1, column 0; in single-choice mode code 0 takes a place too, so code 8
            // moves to column 1.
            const auto place = code - first;
            EXPECT_EQ (panel.getButtonForTag ((juce::uint8) code)->getBounds(),
                       juce::Rectangle<int> (left + width * (place % 7), top + rowHeight * (place / 7), width,
                                             rowHeight))
                << code;
        }
        // The last row holds four genres in multi-choice mode and five in single-choice mode.
        const auto lastRowY = top + rowHeight * 9;
        // Nine full rows hold 63 buttons. Codes 1 to 67 leave 4 for the last row, and with code 0
        // there are 5.
        int inLastRow = 0;
        for (int code = first; code < QFLibraryVocabulary::numGenres; ++code)
            inLastRow += panel.getButtonForTag ((juce::uint8) code)->getY() == lastRowY ? 1 : 0;
        EXPECT_EQ (inLastRow, single ? 5 : 4);
        EXPECT_TRUE (genres.contains (panel.getButtonForTag (QFLibraryVocabulary::numGenres - 1)->getBounds()));
    }
}

TEST_F (TagSelectorPanelTest, AClickBesideTheButtonsClosesWithoutCallingAnything)
{
    int calls = 0;
    panel.openMultiChoice ({ afro, 0, 0 }, [&calls] (const Tags&) { ++calls; });
    // Both callbacks feed the same counter, so a call through either would show.
    panel.onTagSelected = [&calls] (juce::uint8) { ++calls; };
    panel.triggerClick();
    // JUCE's triggerClick() posts a message, so the click has not happened until the queue is
    // pumped.
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (panel.tags, (Tags { afro, 0, 0 }));
}

TEST_F (TagSelectorPanelTest, CodesThatNameNoTagLightNothing)
{
    // 68 is the first code past the genres.
    panel.openMultiChoice ({ 68, 127, 255 }, {});
    EXPECT_TRUE (litCodes().empty());
    panel.showTags ({ 128 + 14, afro, 0 });
    EXPECT_EQ (litCodes(), (std::vector<juce::uint8> { afro }));
    EXPECT_EQ (panel.getButtonForTag (128 + 14), nullptr);
    EXPECT_NE (panel.getButtonForTag (128 + 13), nullptr);
}
